// MapGrid.grid: the graticule of a view window as a lazy generator.
//
// The call converts the four edges and checks `zoom` (the kit's argument rules) and
// returns the generator; the window checks, the zoom table, the snapping and the truth
// of `summary` wait for the first item, and each line is made when it is asked for.
#include <memory>
#include <optional>

#include "graticule.hpp"
#include "mapgrid_binding.hpp"
#include "operations.hpp"

namespace velmor::mapgrid {
namespace {

// These follow the order of params, so Summary names position 5.
enum Arg { North, South, West, East, Zoom, Summary };
constexpr kit::Param params[] = {
    {"north", "float"}, {"south", "float"}, {"west", "float"}, {"east", "float"},
    {"zoom", "int", kit::integer_default(0)}, {"summary", "bool", kit::truth_default(false)},
};

// Record keys and interned names, read through keys for every record built.
struct Keys {
    kit::RecordKeys<4> line = {{"remarks", "type", "coordinates", "scale"}};
    kit::RecordKeys<3> summary = {{"count", "step", "scale"}};
    PyObject* longitude = kit::interned("longitude");
    PyObject* latitude = kit::interned("latitude");
    PyObject* line_string = kit::interned("LineString");
};

kit::Prepared<const Keys> keys;

// A zoom level of any size: beyond a machine integer it is 1:500 or 1:1,000,000 anyway.
long long zoom_level(PyObject* zoom) {
    // A positive overflow means a zoom above any long long, which zoom_row maps to 1:500 as it
    // does 16. A negative overflow maps to 1:1,000,000, as 0 does.
    int overflow = 0;
    const long long value = kit::as_long_long(zoom, overflow);
    if (overflow > 0) return 16;
    if (overflow < 0) return 0;
    return value;
}

Ref pair_of(double first, double second) {
    // PyList_SET_ITEM takes over the released references, so each float is owned by the list
    // alone.
    Ref pair = Ref::check(PyList_New(2));
    PyList_SET_ITEM(pair.get(), 0, kit::real(first).release());
    PyList_SET_ITEM(pair.get(), 1, kit::real(second).release());
    return pair;
}

Ref line_record(const GraticuleLine& line, PyObject* scale) {
    const Keys& k = *keys;
    Ref coordinates = Ref::check(PyList_New(2));
    PyList_SET_ITEM(coordinates.get(), 0, pair_of(line.from_lng, line.from_lat).release());
    PyList_SET_ITEM(coordinates.get(), 1, pair_of(line.to_lng, line.to_lat).release());
    // Meridians are remarked "longitude" and parallels "latitude".
    const Ref remarks = Ref::borrow(line.meridian ? k.longitude : k.latitude);
    // The same scale integer is shared by every record of one generator.
    const Ref type = Ref::borrow(k.line_string), denominator = Ref::borrow(scale);
    return kit::new_record(k.line, remarks, type, coordinates, denominator);
}

Ref summary_record(const Graticule& graticule, PyObject* scale) {
    const Keys& k = *keys;
    const GraticuleSummary counts = graticule.summary();
    Ref count = Ref::check(PyList_New(2));
    PyList_SET_ITEM(count.get(), 0, kit::integer(counts.meridians).release());
    PyList_SET_ITEM(count.get(), 1, kit::integer(counts.parallels).release());
    const Ref step = pair_of(graticule.row().lng_step, graticule.row().lat_step);
    const Ref denominator = Ref::borrow(scale);
    return kit::new_record(k.summary, count, step, denominator);
}

class GridState final : public kit::GeneratorState {
public:
    // summary is held, not tested, so its truth is asked only at the first next().
    GridState(const Window& window, long long zoom, PyObject* summary)
        : window_(window), zoom_(zoom), summary_(Ref::borrow(summary)) {}

    Ref next() override {
        // The first call builds the graticule, so window errors surface at the first item and not
        // at the call.
        if (!graticule_) {
            graticule_.emplace(window_, zoom_row(zoom_));
            scale_ = kit::integer(graticule_->row().scale);
            const bool truth = kit::is_true(summary_.get());
            // The summary object is dropped once its truth is read, so traverse has nothing left
            // to visit for it.
            summary_.reset();
            if (truth) {
                // A summary generator yields exactly one record, and done_ ends it at the next
                // call.
                done_ = true;
                return summary_record(*graticule_, scale_.get());
            }
        }
        if (done_) return {};
        const auto line = graticule_->next();
        if (!line) return {};
        return line_record(*line, scale_.get());
    }

    // Drops the summary object even when no item was ever asked for.
    void release() override { summary_.reset(); }

    // Visits the references the state owns; a nonzero result from the first visit stops the walk.
    int traverse(visitproc visit, void* arg) override {
        if (int failed = kit::visit(summary_, visit, arg)) return failed;
        return kit::visit(scale_, visit, arg);
    }

private:
    Window window_;
    long long zoom_;
    Ref summary_;  // until the first item decides by its truth
    Ref scale_;
    // Empty until the first next(); once set, it shows that the one-time setup has run.
    std::optional<Graticule> graticule_;
    // Set only after a summary record, so no lines follow one.
    bool done_ = false;
};

Ref grid_body(kit::Call& call) {
    const kit::Args<params> args(call);
    const Window window{args.real<North>(), args.real<South>(), args.real<West>(), args.real<East>()};
    // zoom is reduced to a long long at once, while summary is kept as an object.
    auto state = std::make_unique<GridState>(window, zoom_level(args.exact<Zoom>()), args.object<Summary>());
    return kit::make_generator(std::move(state), "grid", "MapGrid.grid");
}

}  // namespace

// Registered as a static method, so its params take no cls.
kit::Operation grid_operation() {
    return kit::Operation{
        "grid",
        kit::Kind::StaticMethod,
        kit::param_list(params),
        "Iterator",
        "\n        图幅格网生成器：按缩放级别选取比例尺，逐条生成视窗内的图廓线（先经线自西向东，后纬线自南向北），\n"
        "        或只生成一条汇总记录。\n"
        "        缩放级别与比例尺：16及以上 1:500，15 1:1000，14 1:2000，13 1:5000，12 1:1万，11 1:2.5万，\n"
        "        10 1:5万，9 1:10万，8 1:20万，7 1:25万，6 1:50万，5及以下 1:100万。\n"
        "        :param north: 视窗北边纬度，范围 -90～+90\n"
        "        :param south: 视窗南边纬度，范围 -90～+90\n"
        "        :param west: 视窗西边经度，范围 -180～+180\n"
        "        :param east: 视窗东边经度，范围 -180～+180\n"
        "        :param zoom: 地图缩放级别，省略时取默认值：0\n"
        "        :param summary: 为真时只生成汇总记录 {count: [经线数, 纬线数], step: [经差, 纬差], scale: 比例尺}，"
        "省略时取默认值：False\n"
        "        :return: 格网线记录 {remarks, type: LineString, coordinates, scale} 的生成器\n        ",
        grid_body};
}

}  // namespace velmor::mapgrid
