// MapGisFile.saveAsGeoJson: streams every valid feature of a vector file into one
// GeoJSON FeatureCollection text file, publishing "progress" before each feature.
//
// The file receives "{", the members of the file summary, ',"features":[', the
// features separated by ",", then "]" and "}" -- the last two in a closing step that
// runs however the feature loop ends, so that an error inside it leaves a complete
// collection of the features written before it. Text is appended to a buffer and
// written out in large pieces (geojson_output.hpp); a feature's text becomes part of
// the file only once it is whole.
//
// The export's concerns, each in its own place:
// - the output: opened, or refused when it is one of the export's inputs, before
//   anything else (export_target_binding.hpp);
// - the native path: when getFeature is the module's own, the features are written
//   straight from the records (feature_scan.hpp) as JSON text
//   (geojson_feature_writer.hpp); every other call (getCapabilities, publish, the
//   colour library, bytesToStr) is made through the object as always;
// - the dictionary-based writer (geojson_dictionary_writer.hpp): for a feature the
//   native writer cannot write, and on the general path, for whatever the object's
//   getFeature yields when it is not the module's own;
// - the collection: its summary members and its feature loop (this file);
// - pacing: the one pacer of the feature loop (this file, below).
#include <cstdint>
#include <string_view>

#include "core/publish.hpp"
#include "export_target_binding.hpp"
#include "feature_binding.hpp"
#include "geojson_dictionary_writer.hpp"
#include "geojson_feature_writer.hpp"
#include "geojson_output.hpp"
#include "json_object_text.hpp"
#include "record_binding.hpp"
#include "vector_operations.hpp"

namespace velmor::mapgis {
namespace {

using geojson::TextBuffer;

struct Names {
    PyObject* feature_count = kit::interned("FeatureCount");
    PyObject* get_feature = kit::interned("getFeature");
    PyObject* get_capabilities = kit::interned("getCapabilities");
    PyObject* publish = kit::interned("publish");
    PyObject* progress = kit::interned("progress");
    PyObject* index = kit::interned("index");
    PyObject* count = kit::interned("count");
};

kit::Prepared<const Names> names;

// ---------------------------------------------------------------------------
// The collection's summary

[[noreturn]] void no_members() { kit::raise(PyExc_AttributeError, "'NoneType' object has no attribute 'group'"); }

// What the pattern search refuses in the place of a text: only a json.dumps a script
// put in place returns one. A bytes-like object is one a text pattern cannot search.
[[noreturn]] void refuse_searched(PyObject* json) {
    if (kit::gives_buffer(json)) kit::raise(PyExc_TypeError, "cannot use a string pattern on a bytes-like object");
    kit::raise_format(PyExc_TypeError, "expected string or bytes-like object, got '%.200s'", Py_TYPE(json)->tp_name);
}

// The members of the summary's JSON text: what the pattern "[\s]*{([\s\S]+)}[\s]*"
// captures, everything between its first "{" and its last "}", at least one character;
// the pattern's failure raises what taking its group raises. The members are a piece
// of their own for the file: text the native writer could not write is encoded by
// itself, so that the codec's error (a lone surrogate, say) names that piece.
// The summary is let go of once its text is made, as the interpreter lets go of
// json.dumps's argument.
void put_summary_members(TextBuffer& out, Ref summary) {
    TextBuffer text;
    if (geojson::put_plain_object(text, summary.get())) {
        summary = Ref();
        const std::string_view json = text.view();
        const std::size_t open = json.find('{');
        const std::size_t close = json.rfind('}');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) no_members();
        out.put(json.substr(open + 1, close - open - 1));
        return;
    }
    Ref json = geojson::interpreter_dumps(summary.get());
    summary = Ref();
    if (!PyUnicode_Check(json.get())) refuse_searched(json.get());
    const Py_ssize_t length = PyUnicode_GET_LENGTH(json.get());
    const Py_ssize_t open = PyUnicode_FindChar(json.get(), '{', 0, length, 1);
    const Py_ssize_t close = PyUnicode_FindChar(json.get(), '}', 0, length, -1);
    if (open < 0 || close < open + 2) no_members();
    Ref members = Ref::check(PyUnicode_Substring(json.get(), open + 1, close));
    // The file's codec: a lone surrogate runs the registry's "strict" handler, as the
    // file's own encoder would.
    out.put(kit::utf8(members.get()));
}

// ---------------------------------------------------------------------------
// Pacing
//
// One pacer, the kit's (core/work_pacer.hpp), for the whole feature loop, so that
// Ctrl-C ends the export within moments, with the closing brackets written. It counts
// the vertices the writers write (the text of a giant feature can be interrupted part
// way) and every feature as a few more, which bounds the features between two checks
// where nothing else does (features a script's getFeature hands over without running
// any of its code, say). The feature scan checks by the work it reads, and the output
// after each write.

// Vertices written between two checks: about a millisecond of writing.
constexpr std::int64_t work_between_checks = std::int64_t{1} << 14;
// What a feature counts by itself: a check at least every 256 features.
constexpr std::int64_t feature_work = work_between_checks / 256;

// ---------------------------------------------------------------------------
// The collection's members

// {"index": index, "count": count}
Ref progress_message(std::int64_t index, const Ref& count) {
    const Names& n = *names;
    Ref message = kit::new_dict();
    kit::set_item(message.get(), n.index, kit::integer(index));
    kit::set_item(message.get(), n.count, count);
    return message;
}

// self.publish("progress", {"index": index, "count": self.FeatureCount}): publish looked
// up, then FeatureCount read, then the call. With the module's own publish bound to self,
// its computation runs directly, and the message is made only when "progress" has
// subscribers (core/publish.hpp): its parts are read by then.
void publish_progress(PyObject* self, std::int64_t index) {
    const Names& n = *names;
    const kit::Through publish(self, n.publish, messenger::publish_body);
    const Ref count = kit::read_attribute(self, n.feature_count);
    if (publish.own() && publish.bound_to() == self) {
        publish.run([&] { messenger::publish(self, n.progress, [&] { return progress_message(index, count); }); });
        return;
    }
    const Ref message = progress_message(index, count);
    publish.call({n.progress, message.get()});
}

// The feature loop: pointer counts the features taken, "," precedes all but the first.
// A feature's text is tentative until it is whole: an error while it is written
// leaves nothing of it, and leaves the separator, which the loop had written by then.
// An interrupt must leave a collection that parses: so the pacer checks for signals
// between whole features, or inside a feature's text, where its check ending the text
// (whatever the handler raised) takes the separator along too; and while a whole
// feature is written out only the output checks, which then leaves it out likewise.
template <class NextFeature, class PutFeature>
void feature_loop(PyObject* self, geojson::OutputFile& out, NextFeature&& next_feature, PutFeature&& put) {
    WorkPacer pacer(kit::check_signals, work_between_checks);
    std::int64_t pointer = 0;
    for (;;) {
        // Before the next step of the scan, which takes everything it remembered as stale
        // anyway (the caller's code may have run): a handler run here changes nothing for it.
        pacer.did(feature_work);
        if (!next_feature()) break;
        publish_progress(self, pointer);
        ++pointer;
        const std::size_t before_separator = out.mark();
        if (pointer > 1) out.text().put(',');
        const std::size_t mark = out.mark();
        try {
            put(out.text(), pacer);
        } catch (...) {
            out.rollback(pacer.ended_in_check() ? before_separator : mark);
            out.commit();
            throw;
        }
        out.commit_feature();
    }
}

void export_features(PyObject* self, geojson::OutputFile& out) {
    const kit::Through get_feature(self, names->get_feature, get_feature_body);
    if (get_feature.own()) {
        // The native path: getFeature() as the module's own, the scan's parts written
        // directly. The parts of a feature are let go of once the next one is read,
        // where the loop over getFeature() lets go of a feature.
        FeatureScan scan(self, true);
        FeatureParts parts[2];
        std::size_t current = 1;
        geojson::FeatureWriter writer;
        kit::with_finally(
            [&] {
                feature_loop(
                    self, out,
                    [&] {
                        const bool found = scan.next(parts[1 - current]);
                        parts[current].clear();
                        current = 1 - current;
                        return found;
                    },
                    [&](TextBuffer& text, WorkPacer& pacer) { writer.put(text, parts[current], pacer); });
            },
            [&] {
                for (FeatureParts& p : parts) p.clear();
                scan.release();
            });
        return;
    }
    // The general path: whatever the object's getFeature yields, as json.dumps writes it.
    const Ref features = get_feature.call({});
    const Ref it = kit::iterate(features.get());
    Ref feature;
    feature_loop(
        self, out,
        [&] {
            feature = kit::next_item(it.get());
            return static_cast<bool>(feature);
        },
        [&](TextBuffer& text, WorkPacer&) { geojson::put_reduced_feature(text, feature.get()); });
}

Ref save_as_geojson(kit::Call& call) {
    const Names& n = *names;
    PyObject* self = call.arg(0);
    const Ref file = open_export_target(self, call.arg(1));
    geojson::OutputFile out(file_descriptor(file.get()), kit::check_signals);
    kit::with_finally(
        [&] {
            TextBuffer& text = out.text();
            text.put('{');
            out.commit();
            {
                const kit::Through capabilities(self, n.get_capabilities, nullptr);
                put_summary_members(text, capabilities.call({}));
            }
            text.put(",\"features\":[");
            out.commit();
            kit::with_finally([&] { export_features(self, out); },
                              [&] {
                                  out.text().put("]}");
                                  out.commit();
                              });
        },
        [&] { kit::with_finally([&] { out.flush(); }, [&] { kit::call_method(file.get(), "close", {}); }); });
    return kit::none();
}

const char save_doc[] =
    "\n"
    "            将MapGIS要素导出为GeoJson文本文件，支持超大文件。\n"
    "            注：运行期间会不断广播'progress'消息，进度对象为：{'index': 当前索引位, 'count': 总数量}\n"
    "            :param fileName: 欲存盘的GeoJson文件名。如果文件不存在，则会创建一个新文件；"
    "如果文件已存在，则会清空文件内容\n"
    "            :return: 失败时抛出异常（如：文件无法创建、文件不具有写权限、磁盘已满等）\n"
    "\n"
    "            # mapgis = MapGisFile(\"D:/Data/demo.wp\")\n"
    "            # def messageSlot(data):\n"
    "            #     print(\"Progress Message:\", data)\n"
    "            # mapgis.subscribe('progress', messageSlot)\n"
    "            # mapgis.saveAsGeoJson(\"D:/Data/demo.json\")\n"
    "            ";

constexpr kit::Param save_params[] = {{"self"}, {"fileName", "str"}};

}  // namespace

kit::Operation save_as_geojson_operation() {
    return kit::Operation{"saveAsGeoJson", kit::Kind::Instance, kit::param_list(save_params), "None", save_doc,
                          save_as_geojson};
}

}  // namespace velmor::mapgis
