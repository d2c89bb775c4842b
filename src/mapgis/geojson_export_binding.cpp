// MapGisFile.saveAsGeoJson: streams every valid feature of a vector file into one
// GeoJSON FeatureCollection text file, publishing "progress" before each feature.
//
// The file receives "{", the members of the file summary, ',"features":[', the
// features separated by ",", then "]" and "}" -- the last two in a closing step that
// runs however the feature loop ends, so that an error inside it leaves a complete
// collection of the features written before it. Text is appended to a buffer and
// written out in large pieces; what a feature's "progress" subscribers could still
// prevent (an interrupt ends the loop before the feature is written) stays tentative
// until they have run.
//
// When getFeature is the module's own, the features are written straight from the
// records (feature_scan.hpp) as JSON text, byte for byte what json.dumps writes for the
// feature dictionary, without building it; every other call (getCapabilities,
// publish, the colour library, bytesToStr) is made through the object as always.
// Otherwise whatever the object's getFeature yields is written as json.dumps would.
#include <algorithm>
#include <cstring>
#include <vector>

#include "feature_binding.hpp"
#include "geojson_output.hpp"
#include "json_object_text.hpp"
#include "record_binding.hpp"
#include "vector_operations.hpp"

namespace velmor::mapgis {
namespace {

// An interned name, looked up once per place of use.
#define NAME(text) ([] { static PyObject* const name = kit::interned(text); return name; }())

Ref attribute(PyObject* object, PyObject* name) { return Ref::check(PyObject_GetAttr(object, name)); }

namespace f = features;
using geojson::TextBuffer;

// The members of the summary's JSON text: what the pattern "[\s]*{([\s\S]+)}[\s]*"
// captures, everything between its first "{" and its last "}", at least one
// character. False when the pattern finds nothing.
bool put_members(TextBuffer& out, std::string_view json) {
    const std::size_t open = json.find('{');
    const std::size_t close = json.rfind('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) return false;
    out.put(json.substr(open + 1, close - open - 1));
    return true;
}

bool is_plain_text(PyObject* key) { return PyUnicode_CheckExact(key); }

// put_string of an exact text; false for one the UTF-8 codec refuses.
bool put_text(TextBuffer& out, PyObject* text) {
    Py_ssize_t length = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &length);
    if (utf8 == nullptr) {
        PyErr_Clear();
        return false;
    }
    geojson::put_string(out, {utf8, static_cast<std::size_t>(length)});
    return true;
}

// The style: written directly when its keys are distinct exact texts (a dictionary
// would hold exactly these entries), else through the dictionary it would be.
bool put_style(TextBuffer& out, const FeatureParts& parts) {
    bool direct = true;
    for (std::size_t k = 0; k < parts.style.size && direct; ++k) {
        if (!is_plain_text(parts.keys[k].get())) direct = false;
        for (std::size_t j = 0; j < k && direct; ++j)
            if (PyUnicode_Compare(parts.keys[j].get(), parts.keys[k].get()) == 0) direct = false;
    }
    if (!direct) {
        Ref style = style_dict(parts);
        return geojson::put_plain_object(out, style.get());
    }
    out.put('{');
    for (std::size_t k = 0; k < parts.style.size; ++k) {
        if (k != 0) out.put(", ");
        if (!put_text(out, parts.keys[k].get())) return false;
        out.put(": ");
        if (parts.values[k]) {
            if (!geojson::put_plain_object(out, parts.values[k].get())) return false;
            continue;
        }
        const f::StyleValue& v = parts.style.entries[k].value;
        if (v.kind == f::StyleValue::Kind::Real) {
            geojson::put_float(out, v.real);
        } else {
            geojson::put_integer(out, v.integer);
        }
    }
    out.put('}');
    return true;
}

// {name: entry["value"], ...} of the attribute dictionary the scan built.
bool put_properties(TextBuffer& out, PyObject* attributes) {
    static PyObject* const value_key = NAME("value");
    out.put('{');
    Py_ssize_t pos = 0;
    PyObject* name = nullptr;
    PyObject* entry = nullptr;
    bool first = true;
    while (PyDict_Next(attributes, &pos, &name, &entry)) {
        if (!is_plain_text(name)) return false;
        if (!first) out.put(", ");
        first = false;
        if (!put_text(out, name)) return false;
        out.put(": ");
        PyObject* value = PyDict_GetItemWithError(entry, value_key);
        if (value == nullptr) {
            if (PyErr_Occurred()) throw PythonError{};
            return false;
        }
        if (!geojson::put_plain_object(out, value)) return false;
    }
    out.put('}');
    return true;
}

void put_geometry(TextBuffer& out, const FeatureParts& parts) {
    if (parts.kind == 1) {
        out.put("{\"type\": \"Point\", \"coordinates\": ");
        geojson::put_point(out, parts.point);
    } else if (parts.kind == 0) {
        out.put("{\"type\": \"LineString\", \"coordinates\": ");
        geojson::put_vertices(out, parts.line);
    } else {
        out.put("{\"type\": \"Polygon\", \"coordinates\": ");
        geojson::put_rings(out, *parts.rings);
    }
    out.put('}');
}

// The feature's text written natively; false when some part needs the dictionary road.
bool put_feature_directly(TextBuffer& out, const FeatureParts& parts) {
    out.put("{\"type\": \"Feature\", ");
    if (parts.kind == 1) {
        out.put("\"subType\": ");
        geojson::put_integer(out, parts.point_kind);
        out.put(", \"id\": ");
        geojson::put_integer(out, parts.id);
        out.put(", \"geometry\": ");
        put_geometry(out, parts);
        out.put(", \"timeStamp\": ");
        if (!geojson::put_plain_object(out, parts.time_stamp.get())) return false;
        out.put(", \"style\": ");
        if (parts.has_style) {
            if (!put_style(out, parts)) return false;
        } else {
            out.put("null");
        }
        out.put(", \"properties\": ");
        if (!put_properties(out, parts.properties.get())) return false;
        out.put('}');
        return true;
    }
    out.put("\"id\": ");
    geojson::put_integer(out, parts.id);
    out.put(", \"geometry\": ");
    put_geometry(out, parts);
    out.put(", \"style\": ");
    if (!put_style(out, parts)) return false;
    out.put(", \"properties\": ");
    if (!put_properties(out, parts.properties.get())) return false;
    out.put(", \"timeStamp\": ");
    if (!geojson::put_plain_object(out, parts.time_stamp.get())) return false;
    out.put('}');
    return true;
}

// feature["properties"] = {key: entry["value"] for key, entry in feature["properties"].items()}
void reduce_properties(PyObject* feature) {
    static PyObject* const properties_key = NAME("properties");
    static PyObject* const value_key = NAME("value");
    Ref attributes = Ref::check(PyObject_GetItem(feature, properties_key));
    Ref reduced = kit::new_dict();
    Ref items = Ref::check(PyObject_CallMethodNoArgs(attributes.get(), NAME("items")));
    Ref it = Ref::check(PyObject_GetIter(items.get()));
    while (Ref pair = Ref::steal(PyIter_Next(it.get()))) {
        std::vector<Ref> kv = unpack_exactly(pair.get(), 2);
        Ref value = Ref::check(PyObject_GetItem(kv[1].get(), value_key));
        check_status(PyObject_SetItem(reduced.get(), kv[0].get(), value.get()));
    }
    if (PyErr_Occurred()) throw PythonError{};
    check_status(PyObject_SetItem(feature, properties_key, reduced.get()));
}

// self.publish("progress", {"index": index, "count": self.FeatureCount})
void publish_progress(PyObject* self, std::int64_t index) {
    static PyObject* const progress = NAME("progress");
    Ref message = kit::new_dict();
    kit::set_item(message.get(), "index", kit::integer(index));
    kit::set_item(message.get(), "count", attribute(self, NAME("FeatureCount")));
    const kit::Through publish(self, NAME("publish"), nullptr);
    publish.call({progress, message.get()});
}

// The feature loop: pointer counts the features taken, "," precedes all but the first.
template <class NextFeature, class PutFeature>
void feature_loop(PyObject* self, geojson::OutputFile& out, NextFeature&& next_feature, PutFeature&& put_feature) {
    std::int64_t pointer = 0;
    while (next_feature()) {
        publish_progress(self, pointer);
        ++pointer;
        if (pointer > 1) {
            out.text().put(',');
            out.commit();
        }
        const std::size_t mark = out.mark();
        try {
            put_feature(out.text());
        } catch (...) {
            out.rollback(mark);
            throw;
        }
        out.commit();
    }
}

void export_features(PyObject* self, geojson::OutputFile& out) {
    const kit::Through get_feature(self, NAME("getFeature"), get_feature_body);
    if (get_feature.own()) {
        FeatureScan scan(self);
        FeatureParts parts;
        kit::with_finally(
            [&] {
                feature_loop(self, out, [&] { return scan.next(parts); },
                             [&](TextBuffer& text) {
                                 const std::size_t mark = text.size();
                                 if (put_feature_directly(text, parts)) return;
                                 text.truncate(mark);
                                 Ref feature = feature_dict(parts);
                                 reduce_properties(feature.get());
                                 geojson::put_object(text, feature.get());
                             });
            },
            [&] { scan.release(); });
        return;
    }
    Ref features = get_feature.call({});
    Ref it = Ref::check(PyObject_GetIter(features.get()));
    Ref feature;
    feature_loop(
        self, out,
        [&] {
            feature = Ref::steal(PyIter_Next(it.get()));
            if (!feature && PyErr_Occurred()) throw PythonError{};
            return static_cast<bool>(feature);
        },
        [&](TextBuffer& text) {
            reduce_properties(feature.get());
            geojson::put_object(text, feature.get());
        });
}

Ref save_as_geojson(kit::Call& call) {
    PyObject* self = call.arg(0);
    static PyObject* const mode = NAME("w");
    static PyObject* const keywords = [] {
        PyObject* names = PyTuple_Pack(1, NAME("encoding"));
        if (names == nullptr) throw PythonError{};
        return names;
    }();
    static PyObject* const utf8 = NAME("utf-8");
    PyObject* args[] = {call.arg(1), mode, utf8};
    Ref file = Ref::check(PyObject_Vectorcall(kit::builtin("open"), args, 2, keywords));
    Ref descriptor = kit::call_method(file.get(), "fileno", {});
    geojson::OutputFile out(static_cast<int>(PyLong_AsLong(descriptor.get())));
    kit::with_finally(
        [&] {
            TextBuffer& text = out.text();
            text.put('{');
            out.commit();
            const kit::Through capabilities(self, NAME("getCapabilities"), nullptr);
            Ref summary = capabilities.call({});
            TextBuffer summary_text;
            geojson::put_object(summary_text, summary.get());
            if (!put_members(text, summary_text.view()))
                kit::raise(PyExc_AttributeError, "'NoneType' object has no attribute 'group'");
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

}  // namespace

kit::Operation save_as_geojson_operation() {
    return kit::Operation{"saveAsGeoJson", kit::Kind::Instance, {{"self"}, {"fileName", "str"}}, "None", save_doc,
                          save_as_geojson};
}

}  // namespace velmor::mapgis
