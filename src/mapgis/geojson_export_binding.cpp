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
// When getFeature is the module's own, the features are written straight from the
// records (feature_scan.hpp) as JSON text, byte for byte what json.dumps writes for the
// feature dictionary with its properties reduced to their values, without building
// it; every other call (getCapabilities, publish, the colour library, bytesToStr) is
// made through the object as always. A feature holding a value the native writer does
// not know (a style key that is not a text, a value a substituted layout made) is
// written from its dictionary. Otherwise whatever the object's getFeature yields is
// written as json.dumps would write it.
//
// Before the output is opened (which empties it), an output that is the same file as
// one the export reads is refused (export_target_binding.hpp). The export checks for
// signals as it goes (the scan by its work, the writing of a giant feature's vertices
// by theirs, the loop every few hundred features, the output at each write), so that
// Ctrl-C ends it within moments, with the closing brackets written.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_writer.hpp"
#include "core/publish.hpp"
#include "export_target_binding.hpp"
#include "feature_binding.hpp"
#include "geojson_text.hpp"
#include "geojson_output.hpp"
#include "json_object_text.hpp"
#include "record_binding.hpp"
#include "vector_operations.hpp"

namespace velmor::mapgis {
namespace {

namespace f = features;
using geojson::TextBuffer;

struct Names {
    PyObject* feature_count = kit::interned("FeatureCount");
    PyObject* get_feature = kit::interned("getFeature");
    PyObject* get_capabilities = kit::interned("getCapabilities");
    PyObject* publish = kit::interned("publish");
    PyObject* progress = kit::interned("progress");
    PyObject* index = kit::interned("index");
    PyObject* count = kit::interned("count");
    PyObject* properties = kit::interned("properties");
    PyObject* value = kit::interned("value");
    PyObject* items = kit::interned("items");
    PyObject* mode = kit::interned("w");
    PyObject* utf8 = kit::interned("utf-8");
    PyObject* encoding_keyword = kit::tuple({Ref::borrow(kit::interned("encoding"))}).release();
};

kit::Prepared<const Names> names;

[[noreturn]] void no_members() { kit::raise(PyExc_AttributeError, "'NoneType' object has no attribute 'group'"); }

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
    if (!PyUnicode_Check(json.get()))  // only a json.dumps a script put in place
        kit::raise(PyExc_TypeError,
                   std::string("expected string or bytes-like object, got '") + Py_TYPE(json.get())->tp_name + "'");
    const Py_ssize_t length = PyUnicode_GET_LENGTH(json.get());
    const Py_ssize_t open = PyUnicode_FindChar(json.get(), '{', 0, length, 1);
    const Py_ssize_t close = PyUnicode_FindChar(json.get(), '}', 0, length, -1);
    if (open < 0 || close < open + 2) no_members();
    Ref members = Ref::check(PyUnicode_Substring(json.get(), open + 1, close));
    Ref encoded = Ref::check(PyUnicode_AsUTF8String(members.get()));
    out.put({PyBytes_AS_STRING(encoded.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get()))});
}

// Whether keys are exact texts, no two equal: a dictionary would hold one entry per
// key, in this order. The keys found distinct last time are held, so that the same
// objects again (the usual case: the same style keys and field names from feature to
// feature) are known distinct without comparing them.
class DistinctKeys {
public:
    template <class Key>
    bool check(std::size_t count, Key&& key) {
        if (count == known_.size()) {
            std::size_t k = 0;
            while (k < count && key(k) == known_[k].get()) ++k;
            if (k == count) return true;
        }
        for (std::size_t k = 0; k < count; ++k) {
            PyObject* a = key(k);
            if (!PyUnicode_CheckExact(a)) return false;
            const Py_hash_t hash = PyObject_Hash(a);
            if (hash == -1) throw PythonError{};
            for (std::size_t j = 0; j < k; ++j) {
                PyObject* b = key(j);
                if (a == b || (PyObject_Hash(b) == hash && PyUnicode_Compare(a, b) == 0)) return false;
            }
        }
        known_.clear();
        for (std::size_t k = 0; k < count; ++k) known_.push_back(Ref::borrow(key(k)));
        return true;
    }

private:
    std::vector<Ref> known_;
};

// feature["properties"] = {key: entry["value"] for key, entry in feature["properties"].items()}
void reduce_properties(PyObject* feature);

// The fixed pieces of a feature's text, joined when the module is compiled with the
// separators of the one layout json.dumps writes the features in.
class FixedText {
public:
    constexpr FixedText operator+(std::string_view part) const {
        FixedText joined = *this;
        for (const char c : part) joined.text_[joined.size_++] = c;
        return joined;
    }
    constexpr std::string_view view() const { return {text_, size_}; }

private:
    char text_[48] = {};
    std::size_t size_ = 0;
};

constexpr std::string_view item_separator = json::one_line.item_separator;
constexpr std::string_view key_separator = json::one_line.key_separator;

constexpr FixedText quoted(std::string_view text) { return FixedText{} + "\"" + text + "\""; }
// `"key": `
constexpr FixedText member_head(std::string_view key) { return quoted(key) + key_separator; }
// `{"type": "<type>", "coordinates": `
constexpr FixedText geometry_head(std::string_view type) {
    return FixedText{} + "{" + member_head("type").view() + quoted(type).view() + item_separator +
           member_head("coordinates").view();
}

constexpr FixedText type_member = member_head("type") + quoted("Feature").view();
constexpr FixedText sub_type_head = member_head("subType");
constexpr FixedText id_head = member_head("id");
constexpr FixedText geometry_member_head = member_head("geometry");
constexpr FixedText style_head = member_head("style");
constexpr FixedText properties_head = member_head("properties");
constexpr FixedText time_stamp_head = member_head("timeStamp");
constexpr FixedText point_head = geometry_head("Point") + "[";
constexpr FixedText line_head = geometry_head("LineString");
constexpr FixedText polygon_head = geometry_head("Polygon");

// Writes the parts of features as the JSON text of their dictionaries, remembering what
// comes again from feature to feature (keys and colour texts).
class FeatureWriter {
public:
    // The feature as json.dumps writes its dictionary, properties reduced to the values.
    // Each vertex counts one for `pacer`, whose check may end the writing part way.
    void put(TextBuffer& out, FeatureParts& parts, WorkPacer& pacer) {
        const std::size_t mark = out.size();
        if (put_directly(out, parts, pacer)) return;
        out.truncate(mark);
        if (parts.values.dictionary) {
            // The attribute dictionary as the iteration made it, reduced as the export
            // reduces it.
            parts.properties = parts.values.dictionary;
            const Ref feature = feature_dict(parts, pacer);
            reduce_properties(feature.get());
            geojson::put_object(out, feature.get());
            return;
        }
        Ref properties = kit::new_dict();
        for (const AttributeValue& field : parts.values.fields)
            kit::set_item(properties.get(), field.name.get(), parts.values.object(field));
        parts.properties = properties;
        Ref feature = feature_dict(parts, pacer);
        geojson::put_object(out, feature.get());
    }

private:
    bool put_value(TextBuffer& out, const f::Value& value) {
        switch (value.kind()) {
            case f::Value::Kind::Integer: geojson::put_integer(out, value.integer()); return true;
            case f::Value::Kind::Real: geojson::put_real(out, value.real()); return true;
            case f::Value::Kind::Object:
                if (PyUnicode_CheckExact(value.object())) return texts_.put(out, value.object());
                return geojson::put_plain_object(out, value.object());
        }
        return false;
    }

    // {key: value, ...} of `count` members whose keys are distinct texts.
    template <class Key, class PutValue>
    bool put_members(TextBuffer& out, DistinctKeys& keys, std::size_t count, Key&& key, PutValue&& put_value) {
        if (!keys.check(count, key)) return false;
        out.put('{');
        for (std::size_t k = 0; k < count; ++k) {
            if (k != 0) out.put(item_separator);
            if (!texts_.put(out, key(k))) return false;
            out.put(key_separator);
            if (!put_value(k)) return false;
        }
        out.put('}');
        return true;
    }

    bool put_style(TextBuffer& out, const FeatureParts& parts) {
        if (!parts.has_style) {
            out.put("null");
            return true;
        }
        const auto& style = parts.style;
        return put_members(
            out, style_keys_, style.size(), [&](std::size_t k) { return style[k].key.get(); },
            [&](std::size_t k) { return put_value(out, style[k].value); });
    }

    // {name: value, ...} of the attribute values read.
    bool put_properties(TextBuffer& out, const FeatureParts& parts) {
        const AttributeValues& values = parts.values;
        if (values.dictionary) return false;
        const auto& fields = values.fields;
        return put_members(
            out, field_names_, fields.size(), [&](std::size_t k) { return fields[k].name.get(); },
            [&](std::size_t k) {
                const AttributeValue& field = fields[k];
                switch (field.kind) {
                    case AttributeValue::Kind::Integer: geojson::put_integer(out, field.integer); return true;
                    case AttributeValue::Kind::Real: geojson::put_real(out, field.real); return true;
                    case AttributeValue::Kind::Text: geojson::put_string(out, values.text(field)); return true;
                    case AttributeValue::Kind::Object: break;
                }
                return geojson::put_plain_object(out, field.object.get());
            });
    }

    bool put_geometry(TextBuffer& out, const FeatureParts& parts, WorkPacer& pacer) {
        switch (parts.kind) {
            case FileKind::Point:
                out.put(point_head.view());
                if (!put_value(out, parts.x)) return false;
                out.put(item_separator);
                if (!put_value(out, parts.y)) return false;
                out.put("]}");
                return true;
            case FileKind::Line:
                out.put(line_head.view());
                geojson::put_vertices(out, parts.line, pacer);
                break;
            case FileKind::Polygon:
                out.put(polygon_head.view());
                geojson::put_rings(out, *parts.rings, pacer);
                break;
        }
        out.put('}');
        return true;
    }

    bool put_time_stamp(TextBuffer& out, const FeatureParts& parts) {
        PyObject* stamp = parts.time_stamp.get();
        if (PyUnicode_CheckExact(stamp)) return texts_.put(out, stamp);
        return geojson::put_plain_object(out, stamp);
    }

    // One member of the feature, its key and its value.
    bool put_member(TextBuffer& out, FeatureKey key, const FeatureParts& parts, WorkPacer& pacer) {
        switch (key) {
            case FeatureKey::Type: out.put(type_member.view()); return true;
            case FeatureKey::SubType: out.put(sub_type_head.view()); return put_value(out, parts.point_kind);
            case FeatureKey::Id:
                out.put(id_head.view());
                geojson::put_integer(out, parts.id);
                return true;
            case FeatureKey::Geometry: out.put(geometry_member_head.view()); return put_geometry(out, parts, pacer);
            case FeatureKey::Style: out.put(style_head.view()); return put_style(out, parts);
            case FeatureKey::Properties: out.put(properties_head.view()); return put_properties(out, parts);
            case FeatureKey::TimeStamp: out.put(time_stamp_head.view()); return put_time_stamp(out, parts);
        }
        return false;
    }

    // The feature's text written natively, its members in the order of its kind; false
    // when some part needs the dictionary.
    //
    // A geometry long enough for the pacer to check in it may run a handler's code part
    // way, and the members after it may hold objects a handler can change (a time stamp
    // a script set, say). The text must be the feature as it was when its writing
    // began, as json.dumps writes a feature whole before any handler runs: so those
    // members are then written first, aside, and put in place after the geometry.
    bool put_directly(TextBuffer& out, const FeatureParts& parts, WorkPacer& pacer) {
        const std::span<const FeatureKey> keys = feature_keys(parts.kind);
        std::size_t aside = keys.size();  // the members from here on go aside first
        if (pacer.reaches_check(static_cast<std::int64_t>(geometry_vertices(parts)))) {
            aside = static_cast<std::size_t>(std::find(keys.begin(), keys.end(), FeatureKey::Geometry) - keys.begin()) + 1;
            after_geometry_.truncate(0);
            for (std::size_t k = aside; k < keys.size(); ++k) {
                after_geometry_.put(item_separator);
                if (!put_member(after_geometry_, keys[k], parts, pacer)) return false;
            }
        }
        out.put('{');
        for (std::size_t k = 0; k < aside; ++k) {
            if (k != 0) out.put(item_separator);
            if (!put_member(out, keys[k], parts, pacer)) return false;
        }
        if (aside < keys.size()) out.put(after_geometry_.view());
        out.put('}');
        return true;
    }

    geojson::TextMemory texts_;
    TextBuffer after_geometry_;
    DistinctKeys style_keys_;
    DistinctKeys field_names_;
};

// The interpreter's road of the reduction, on whatever the feature holds: every step
// counts as code run.
void reduce_properties(PyObject* feature) {
    const Names& n = *names;
    kit::code_may_have_run();
    const struct Counted {
        ~Counted() { kit::code_may_have_run(); }
    } counted;
    Ref attributes = Ref::check(PyObject_GetItem(feature, n.properties));
    Ref reduced = kit::new_dict();
    Ref items = Ref::check(PyObject_CallMethodNoArgs(attributes.get(), n.items));
    Ref it = Ref::check(PyObject_GetIter(items.get()));
    while (Ref pair = Ref::steal(PyIter_Next(it.get()))) {
        std::vector<Ref> kv = unpack_exactly(pair.get(), 2);
        Ref value = Ref::check(PyObject_GetItem(kv[1].get(), n.value));
        kit::code_may_have_run();
        check_status(PyObject_SetItem(reduced.get(), kv[0].get(), value.get()));
        kit::code_may_have_run();
    }
    if (PyErr_Occurred()) throw PythonError{};
    check_status(PyObject_SetItem(feature, n.properties, reduced.get()));
}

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

// Features between two checks for signals in the loop itself. The feature scan checks
// by the work it does, and the output after each write; this bounds the rest (features
// a script's getFeature hands over without running any of its code, say).
constexpr std::int64_t features_between_checks = 256;
// Vertices written between two checks inside the text of one feature: about a
// millisecond of writing, and nothing at all for a feature of fewer.
constexpr std::int64_t vertices_written_between_checks = std::int64_t{1} << 14;

// The feature loop: pointer counts the features taken, "," precedes all but the first.
// A feature's text is tentative until it is whole: an error while it is written
// leaves nothing of it, and leaves the separator, which the loop had written by then.
// An interrupt must leave a collection that parses: so signals are checked between
// whole features, inside a giant feature's text only by its pacer, whose check ending
// the text (whatever the handler raised) takes the separator along too, and while a
// whole feature is written out only by the output, which then leaves it out likewise.
template <class NextFeature, class PutFeature>
void feature_loop(PyObject* self, geojson::OutputFile& out, NextFeature&& next_feature, PutFeature&& put) {
    std::int64_t pointer = 0;
    for (;;) {
        // Before the next step of the scan, which takes everything it remembered as stale
        // anyway (the caller's code may have run): a handler run here changes nothing for it.
        if (pointer % features_between_checks == features_between_checks - 1) kit::check_signals();
        if (!next_feature()) break;
        publish_progress(self, pointer);
        ++pointer;
        const std::size_t before_separator = out.mark();
        if (pointer > 1) out.text().put(',');
        const std::size_t mark = out.mark();
        WorkPacer pacer(kit::check_signals, vertices_written_between_checks);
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
        // getFeature() as the module's own: the scan, its parts written directly. The
        // parts of a feature are let go of once the next one is read, where the loop
        // over getFeature() lets go of a feature.
        FeatureScan scan(self, true);
        FeatureParts parts[2];
        std::size_t current = 1;
        FeatureWriter writer;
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
    Ref features = get_feature.call({});
    PyObject* iterator = PyObject_GetIter(features.get());
    kit::code_may_have_run();
    Ref it = Ref::check(iterator);
    Ref feature;
    feature_loop(
        self, out,
        [&] {
            feature = Ref::steal(PyIter_Next(it.get()));
            kit::code_may_have_run();
            if (!feature && PyErr_Occurred()) throw PythonError{};
            return static_cast<bool>(feature);
        },
        [&](TextBuffer& text, WorkPacer&) {
            reduce_properties(feature.get());
            geojson::put_object(text, feature.get());
        });
}

Ref save_as_geojson(kit::Call& call) {
    const Names& n = *names;
    PyObject* self = call.arg(0);
    refuse_output_onto_input(self, call.arg(1));
    PyObject* args[] = {call.arg(1), n.mode, n.utf8};
    Ref file = Ref::check(PyObject_Vectorcall(kit::builtin("open"), args, 2, n.encoding_keyword));
    Ref descriptor = kit::call_method(file.get(), "fileno", {});
    const long fd = PyLong_AsLong(descriptor.get());
    if (fd == -1 && PyErr_Occurred()) throw PythonError{};
    geojson::OutputFile out(static_cast<int>(fd), kit::check_signals);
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
