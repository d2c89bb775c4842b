// Decodes text fields as the module's native GB2312 and GBK decoders do, for the tests
// that compare them with the interpreter's codecs (tests/test_double_byte_text.py).
//
// Reads one field per line: the codec's name ("gb2312" or "gbk"), a blank, and the
// hexadecimal digits of the field's bytes before its first zero byte ("-" for none).
// Prints per field the hexadecimal digits of the UTF-8 text decoded ("-" for none). The
// texts are appended one after the other to one buffer, as the export appends a
// record's texts, and each is printed from where it began.
#include <cstdio>
#include <iostream>
#include <string>

#include "mapgis/gb2312_text.hpp"
#include "mapgis/gbk_text.hpp"

int main() {
    std::string line, field, texts;
    while (std::getline(std::cin, line)) {
        const std::size_t blank = line.find(' ');
        const std::string codec = line.substr(0, blank);
        const std::string digits = line.substr(blank + 1);
        field.clear();
        if (digits != "-")
            for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
                field += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
        // Bounded, so that a long run keeps its buffer small yet begins mid-buffer.
        if (texts.size() > 4096) texts.clear();
        const std::size_t start = texts.size();
        if (codec == "gb2312") {
            velmor::mapgis::gb2312::append_text(field, texts);
        } else if (codec == "gbk") {
            velmor::mapgis::gbk::append_text(field, texts);
        } else {
            std::printf("unknown codec\n");
            continue;
        }
        if (texts.size() == start) std::printf("-");
        for (std::size_t i = start; i < texts.size(); ++i) std::printf("%02x", static_cast<unsigned char>(texts[i]));
        std::printf("\n");
    }
    return 0;
}
