// The national basic-scale map series: twelve scales, each dividing the 1:1,000,000
// sheet (6 degrees of longitude by 4 of latitude) into n rows by n columns.
#pragma once

#include <optional>

namespace velmor::mapgrid {

// How an old-style number below 1:100,000 names its sheet inside the parent sheet.
enum class Suffix {
    None,           // the number is made directly from the 1:1,000,000 number
    QuarterLetter,  // a letter of the class text __mapword ("ABCD")
    QuarterLower,   // a letter of the class text __mapword5000 ("abcd")
    Number,         // the place 1..k*k, written plainly
    Parenthesised,  // the place 1..k*k in parentheses
};

struct SheetScale {
    long long denominator;
    long long n;       // sheets along each side of the 1:1,000,000 sheet
    double height;     // the double nearest 4 / n
    double width;      // the double nearest 6 / n
    int code_index;    // position of the new-style letter in __scalecode, -1 for none
    int digits;        // digits of the row and of the column in the new-style number
    int parent;        // index in kScales of the parent of the old-style number, -1 for none
    long long k;       // sheets along each side of the parent
    Suffix suffix;
};

// In the order `map` compares the scale with them.
inline constexpr SheetScale kScales[] = {
    {1000000, 1, 4.0, 6.0, -1, 0, -1, 0, Suffix::None},
    {500000, 2, 2.0, 3.0, 0, 3, -1, 0, Suffix::None},
    {250000, 4, 1.0, 1.5, 1, 3, -1, 0, Suffix::None},
    {200000, 6, 0.6666666666666666, 1.0, -1, 0, -1, 0, Suffix::None},
    {100000, 12, 0.3333333333333333, 0.5, 2, 3, -1, 0, Suffix::None},
    {50000, 24, 0.16666666666666666, 0.25, 3, 3, 4, 2, Suffix::QuarterLetter},
    {25000, 48, 0.08333333333333333, 0.125, 4, 3, 5, 2, Suffix::Number},
    {10000, 96, 0.041666666666666664, 0.0625, 5, 3, 4, 8, Suffix::Parenthesised},
    {5000, 192, 0.020833333333333332, 0.03125, 6, 3, 7, 2, Suffix::QuarterLower},
    {2000, 576, 0.006944444444444444, 0.010416666666666666, 7, 3, 8, 3, Suffix::Number},
    {1000, 1152, 0.003472222222222222, 0.005208333333333333, 8, 4, 9, 2, Suffix::Number},
    {500, 2304, 0.001736111111111111, 0.0026041666666666665, 9, 4, 10, 2, Suffix::Number},
};
inline constexpr int kScaleCount = sizeof(kScales) / sizeof(kScales[0]);
inline constexpr int kMillion = 0;
inline constexpr int kFiveHundredThousand = 1;
inline constexpr int kTwoHundredFiftyThousand = 2;
inline constexpr int kTwoHundredThousand = 3;
inline constexpr int kHundredThousand = 4;

// The index in kScales of a scale denominator, if it is one of the twelve.
constexpr std::optional<int> scale_index(long long denominator) {
    switch (denominator) {  // a few comparisons, where a search of the table makes up to twelve
        case 1000000: return 0;
        case 500000: return 1;
        case 250000: return 2;
        case 200000: return 3;
        case 100000: return 4;
        case 50000: return 5;
        case 25000: return 6;
        case 10000: return 7;
        case 5000: return 8;
        case 2000: return 9;
        case 1000: return 10;
        case 500: return 11;
        default: return std::nullopt;
    }
}
static_assert([] {
    for (int i = 0; i < kScaleCount; ++i)
        if (scale_index(kScales[i].denominator) != i) return false;
    return true;
}());

// The scale of a new-style letter B..K (upper case), if it is one.
inline const SheetScale* scale_of_letter(char32_t letter) {
    for (const SheetScale& s : kScales)
        if (s.code_index >= 0 && letter == static_cast<char32_t>(U'B' + s.code_index)) return &s;
    return nullptr;
}

// The four class texts of MapGrid as the class is created with them.
inline constexpr char kMapCode[] = "ABCDEFGHIJKLMNOPQRSTUVW";
inline constexpr char kMapWord[] = "ABCD";
inline constexpr char kMapWord5000[] = "abcd";
inline constexpr char kScaleCode[] = "BCDEFGHIJK";

}  // namespace velmor::mapgrid
