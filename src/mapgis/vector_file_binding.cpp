// MapGisFile: opens a MapGIS point, line or polygon file and describes it.
//
// The constructor reads the file head, the section directory and the attribute
// structure, each once, and keeps what it found in public attributes that every later
// operation reads at the moment it runs. Records are read through the layouts the
// object holds (natively while they are the class's own texts, otherwise by the
// interpreter's struct module); text fields and one-byte codes are decoded by calling
// bytesToStr and bytesInteger on the object, so that a subclass's versions take part.
// Values a substituted layout may turn into something other than an integer are
// compared with the interpreter's comparisons, following the same rule tables.
#include <array>
#include <climits>
#include <utility>

#include "core/class_registry.hpp"
#include "core/kit.hpp"
#include "record_binding.hpp"
#include "vector_header.hpp"
#include "vector_layout_objects.hpp"
#include "vector_layouts.hpp"
#include "vector_operations.hpp"

namespace velmor {
namespace {

namespace vector = mapgis::vector;
using kit::Call;
using mapgis::OwnLayout;
using vector::Layout;

using vector::own_layout;
using vector::stored_name;

// Key texts prepared once, in the order of vector::parameter_keys, and used as the keys of the
// Parameters dict.
kit::Prepared<const kit::TableTexts<vector::parameter_keys, &vector::ParameterKey::key>> parameter_key_texts;

// The value of an exact int that fits in a long long.
std::optional<long long> small_integer(PyObject* value) {
    // A subclass of int, bool included, gives nullopt, so the callers compare it with the
    // interpreter's comparisons instead.
    if (!PyLong_CheckExact(value)) return std::nullopt;
    return kit::integer_value(value);
}

// self.bytesToStr(field, encoding)
Ref decoded_text(PyObject* self, PyObject* field, PyObject* encoding) {
    PyObject* args[] = {self, field, encoding};
    // With PY_VECTORCALL_ARGUMENTS_OFFSET, args[0] is self and the count includes it; the method
    // is looked up on self, so a subclass's bytesToStr is the one called.
    return kit::vectorcall_method(kit::interned("bytesToStr"), args, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET);
}

// self.bytesInteger(field)
Ref decoded_code(PyObject* self, PyObject* field) {
    PyObject* args[] = {self, field};
    return kit::vectorcall_method(kit::interned("bytesInteger"), args, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET);
}

// file.read(struct.calcsize(layout)) with the layout read from the object.
std::pair<Ref, Ref> read_raw(PyObject* self, PyObject* file, Layout which) {
    // The layout is read from the object at each record, so replacing the attribute changes both
    // how many bytes are read and how they are decoded.
    Ref layout = kit::read_attribute(self, stored_name(which));
    Ref size = mapgis::layout_size(layout.get(), own_layout(which));
    Ref data = kit::call_method(file, "read", {size.get()});
    return {std::move(layout), std::move(data)};
}

// The named values of one record: a1, ..., an = struct.unpack(layout, file.read(size)).
std::vector<Ref> read_record(PyObject* self, PyObject* file, Layout which) {
    auto [layout, data] = read_raw(self, file, which);
    // values_of(which) is the number of values the names expect; a substituted layout that yields
    // another count raises the interpreter's unpacking ValueError.
    return mapgis::unpack_record(layout.get(), data.get(), own_layout(which), vector::values_of(which));
}

// struct.unpack(layout, file.read(size)) kept whole, as the directory keeps its entries.
Ref read_tuple(PyObject* self, PyObject* file, Layout which) {
    // Unlike read_record, this keeps the whole tuple and checks no count, so a directory entry
    // holds whatever unpack gave; its length is checked only where an entry is unpacked.
    auto [layout, data] = read_raw(self, file, which);
    const OwnLayout& mine = own_layout(which);
    // Native only for the own text with exact bytes of exactly the own size; PyTuple_SET_ITEM
    // takes over each released reference.
    if (mine.matches(layout.get()) && PyBytes_CheckExact(data.get()) &&
        static_cast<std::size_t>(PyBytes_GET_SIZE(data.get())) == mine.size()) {
        const std::span<const unsigned char> record(
            reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(data.get())), mine.size());
        Ref values = Ref::check(PyTuple_New(static_cast<Py_ssize_t>(mine.fields().size())));
        Py_ssize_t i = 0;
        for (const mapgis::LayoutField& field : mine.fields())
            PyTuple_SET_ITEM(values.get(), i++, mapgis::field_object(mapgis::decode_field(field, record)).release());
        return values;
    }
    // Looked up at each call, as the struct helpers in record_binding do.
    Ref unpack = kit::get_attr(kit::std_module("struct"), "unpack");
    return kit::call(unpack.get(), {layout.get(), data.get()});
}

// Raises a plain Exception; for the path "demo.wl" its message is "[demo.wl] invalid file
// format.".
[[noreturn]] void invalid_format(PyObject* path) {
    Ref message = kit::format_text("[%U] invalid file format.", path);
    kit::raise_object(PyExc_Exception, message.get());
}

// An exact str is compared natively, so a non-ASCII str matches nothing. Anything else that a
// subclass's bytesToStr may return is compared with == against each identification text, so its
// own __eq__ decides.
bool is_identification(PyObject* identification) {
    // The identifications are ASCII: a text that is not is none of them.
    if (PyUnicode_CheckExact(identification)) {
        const std::optional<std::string_view> ascii = kit::ascii_text(identification);
        return ascii && vector::is_identification(*ascii);
    }
    for (const vector::KindEntry& entry : vector::identifications)
        if (kit::equals(kit::text(entry.identification).get(), identification)) return true;
    return false;
}

// The native lookup needs an exact int code and an exact str identification. Otherwise each table
// entry is tried with interpreter equality on both values, and the first entry that matches is
// returned.
std::optional<vector::KindEntry> kind_of(PyObject* code, PyObject* identification) {
    const std::optional<long long> n = small_integer(code);
    if (n && PyUnicode_CheckExact(identification)) {
        const std::optional<std::string_view> ascii = kit::ascii_text(identification);
        return ascii ? vector::kind_of(*n, *ascii) : std::nullopt;
    }
    for (const vector::KindEntry& entry : vector::identifications) {
        if (kit::equals(code, kit::integer(entry.file_type_code).get()) &&
            kit::equals(identification, kit::text(entry.identification).get()))
            return entry;
    }
    return std::nullopt;
}

// codes: projectionType, ellipsoidCode, units, crs as converted by bytesInteger.
Ref epsg_number(const std::array<Ref, 4>& codes) {
    PyObject* projection = codes[0].get();
    PyObject* ellipsoid = codes[1].get();
    PyObject* units = codes[2].get();
    PyObject* crs = codes[3].get();
    // Codes of one byte, as the class's own bytesInteger gives them.
    constexpr long long bound = 1LL << 40;
    std::array<long long, 4> values{};
    bool plain = true;
    for (std::size_t i = 0; i < 4 && plain; ++i) {
        const std::optional<long long> v = small_integer(codes[i].get());
        plain = v && *v > -bound && *v < bound;
        if (plain) values[i] = *v;
    }
    // The codes come in head order (projection, ellipsoid, units, crs), while vector::epsg_number
    // takes crs first.
    if (plain) return kit::integer(vector::epsg_number(values[3], values[0], values[1], values[2]));
    const auto matches = [](int wanted, PyObject* code) {
        return wanted == vector::any || kit::equals(code, kit::integer(wanted).get());
    };
    // Rules are tried in table order, and the first rule whose every field is vector::any or equal
    // to its code wins.
    for (const vector::EpsgRule& rule : vector::epsg_rules) {
        if (matches(rule.crs, crs) && matches(rule.projection_type, projection) &&
            matches(rule.ellipsoid, ellipsoid) && matches(rule.units, units))
            return kit::integer(rule.epsg);
    }
    // With no rule matching, the result is the crs code negated; for example, 5 gives -5, which
    // the constructor's docstring describes as a user-defined system.
    return kit::negative(crs);
}

// The type name of a field and whether its description carries a decimal count.
std::pair<const char*, bool> field_type(PyObject* code) {
    // A code not in the table is named other_field_type and gets no decimal entry.
    if (const std::optional<long long> n = small_integer(code)) {
        const auto named = vector::field_type_name(*n);
        return named ? std::pair{named->name, named->decimal} : std::pair{vector::other_field_type, false};
    }
    for (const vector::FieldTypeName& entry : vector::field_type_names)
        if (kit::equals(code, kit::integer(entry.code).get())) return {entry.name, entry.decimal};
    return {vector::other_field_type, false};
}

Ref field_description(PyObject* self, const std::vector<Ref>& record, PyObject* encoding) {
    namespace f = vector::field;
    Ref name = decoded_text(self, record[f::Name].get(), encoding);
    const auto [type_name, decimal] = field_type(record[f::FieldType].get());
    // The keys go in as name, type, typeCode, size, length and then decimal. typeCode, size and
    // length are the record's raw values, not converted by bytesInteger.
    Ref description = kit::new_dict();
    kit::set_item(description.get(), "name", name);
    kit::set_item(description.get(), "type", kit::text(type_name));
    kit::set_item(description.get(), "typeCode", record[f::FieldType]);
    kit::set_item(description.get(), "size", record[f::FieldSize]);
    kit::set_item(description.get(), "length", record[f::Length]);
    if (decimal) kit::set_item(description.get(), "decimal", record[f::Digits]);
    return description;
}

// Uses the interpreter's subtraction, so a count that a substituted layout made into another type
// subtracts by that type's own rules.
Ref subtract_one(PyObject* value) { return kit::subtract(value, kit::integer(1).get()); }

// Steps from the file head to the field list, inside the open file.
void read_vector_file(PyObject* self, PyObject* path, PyObject* encoding, PyObject* file) {
    namespace h = vector::file_head;
    // The head is read from the position of the freshly opened file, which is its start.
    const std::vector<Ref> head = read_record(self, file, Layout::FileHead);

    // The identification is checked before any further attribute is set, so a foreign file raises
    // while BBox, EPSG and the rest are still None from __init__.
    Ref identification = decoded_text(self, head[h::Identification].get(), encoding);
    if (!is_identification(identification.get())) invalid_format(path);

    Ref bbox = kit::new_list();
    // The BBox list order is xmin, ymin, xmax, ymax.
    for (std::size_t k : {h::XMin, h::YMin, h::XMax, h::YMax}) kit::append(bbox.get(), head[k]);
    kit::set_attr(self, "BBox", bbox);

    std::array<Ref, 4> codes;
    std::array<Ref, h::value_count> converted;
    // Each converted code is kept twice: in codes, in the order epsg_number expects, and at its
    // head position in converted, for the Parameters entries that want a converted value.
    for (std::size_t i = 0; i < vector::code_positions.size(); ++i) {
        codes[i] = decoded_code(self, head[vector::code_positions[i]].get());
        converted[vector::code_positions[i]] = codes[i];
    }
    kit::set_attr(self, "EPSG", epsg_number(codes));

    Ref parameters = kit::new_dict();
    for (std::size_t i = 0; i < vector::parameter_keys.size(); ++i) {
        const vector::ParameterKey& key = vector::parameter_keys[i];
        // A key flagged as a code takes the value bytesInteger returned; every other key takes the
        // raw head value.
        kit::set_item(parameters.get(), (*parameter_key_texts)[i], key.code ? converted[key.position] : head[key.position]);
    }
    kit::set_attr(self, "Parameters", parameters);

    // The list becomes the attribute before it is filled, so the attribute shows each entry as it
    // is appended.
    Ref directory = kit::new_list();
    kit::set_attr(self, "_featureDataHeads", directory);
    // Seeks to the directory's start and reads the head's Heads count of entries; repeat accepts
    // any count object a substituted layout yields.
    kit::call_method(file, "seek", {head[h::Start].get()});
    mapgis::repeat(head[h::Heads].get(), [&] { kit::append(directory.get(), read_tuple(self, file, Layout::DataHead)); });

    PyObject* code = head[h::FileTypeCode].get();
    const std::optional<vector::KindEntry> kind = kind_of(code, identification.get());
    // The file type is checked only after the directory is read, so a bad code and identification
    // pair raises with BBox, EPSG, Parameters and _featureDataHeads already set.
    if (!kind) invalid_format(path);
    kit::set_attr(self, "FileType", kit::text(kind->file_type));
    // Polygon files take their record counts from the polygon totals and also report arcs;
    // RecordCount is the total less one, so a total of 11 gives 10.
    if (kind->kind == vector::FileKind::Polygon) {
        kit::set_attr(self, "RecordCount", subtract_one(head[h::TotalPolygons].get()));
        kit::set_attr(self, "FeatureCount", head[h::ValidPolygons]);
        kit::set_attr(self, "ArcTotalCount", subtract_one(head[h::Total].get()));
        kit::set_attr(self, "ArcValidCount", head[h::Valid]);
    } else {
        kit::set_attr(self, "RecordCount", subtract_one(head[h::Total].get()));
        kit::set_attr(self, "FeatureCount", head[h::Valid]);
    }

    // Which directory entry holds the attribute section depends on whether the file is a polygon
    // file.
    const std::size_t index = vector::attribute_entry_index(kind->kind == vector::FileKind::Polygon);
    // Read back from the object rather than the local list, so whatever the attribute holds now is
    // used.
    Ref entries = kit::get_attr(self, "_featureDataHeads");
    Ref entry = kit::get_item(entries.get(), kit::integer(static_cast<long long>(index)).get());
    // The entry must unpack to exactly data_head::value_count values; otherwise the interpreter's
    // unpacking error is raised.
    const std::vector<Ref> section = mapgis::unpack_exactly(entry.get(), vector::data_head::value_count);
    kit::call_method(file, "seek", {section[vector::data_head::DataStart].get()});

    namespace fh = vector::field_head;
    const std::vector<Ref> field_head = read_record(self, file, Layout::FieldHead);
    Ref field_struct = kit::new_dict();
    kit::set_item(field_struct.get(), "fieldCount", field_head[fh::FieldCount]);
    kit::set_item(field_struct.get(), "fieldLength", field_head[fh::FieldsLength]);
    kit::set_item(field_struct.get(), "fieldSize", field_head[fh::FieldSize]);
    // recordCount and featureCount are read back from the attributes just set.
    kit::set_item(field_struct.get(), "recordCount", kit::get_attr(self, "RecordCount"));
    kit::set_item(field_struct.get(), "featureCount", kit::get_attr(self, "FeatureCount"));
    kit::set_attr(self, "FieldStruct", field_struct);

    Ref fields = kit::new_list();
    // One Field record is read per counted field, in file order.
    mapgis::repeat(field_head[fh::FieldCount].get(), [&] {
        const std::vector<Ref> record = read_record(self, file, Layout::Field);
        kit::append(fields.get(), field_description(self, record, encoding));
    });
    // The fields list is added only after every field has been read, so an error while reading
    // leaves FieldStruct without a "fields" key.
    kit::set_item(field_struct.get(), "fields", fields);
}

// time.strftime("%Y-%m-%dT%H:%M:%S%z", time.localtime(os.path.getmtime(path)))
Ref modification_time(PyObject* path) {
    // Each of os.path, time.localtime and time.strftime is looked up at the call.
    Ref os_path = kit::get_attr(kit::std_module("os"), "path");
    Ref seconds = kit::call_method(os_path.get(), "getmtime", {path});
    PyObject* time = kit::std_module("time");
    Ref local = kit::call_method(time, "localtime", {seconds.get()});
    return kit::call_method(time, "strftime", {kit::interned("%Y-%m-%dT%H:%M:%S%z"), local.get()});
}

// mapGisColorLib defaults to None and encoding to "GB2312".
constexpr kit::Param init_params[] = {
    {"self"}, {"mapGisFile", "str"}, {"mapGisColorLib", "str", kit::none_default},
    {"encoding", "str", kit::text_default("GB2312")}};

// The base __init__ runs first, and then every public attribute is set to None before the file is
// checked, so a failing constructor still leaves those attributes in place.
Ref vector_file_init(Call& call) {
    const kit::Args<init_params> args(call);
    kit::call_base_init(call);
    PyObject* self = args.object<0>();
    PyObject* path = args.exact<1>();
    PyObject* encoding = args.exact<3>();
    static constexpr kit::Literal unset[] = {"FileName",  "FileType",    "BBox",        "EPSG",
                                             "Parameters", "TimeStamp", "RecordCount", "FeatureCount"};
    for (kit::Literal name : unset)
        kit::set_attr(self, name, kit::none());
    kit::set_attr(self, "PcolorLibFile", Ref::borrow(args.exact_or_none<2>()));
    kit::set_attr(self, "Encoding", Ref::borrow(encoding));
    kit::set_attr(self, "FieldStruct", kit::none());
    kit::set_attr(self, "StyleItems", kit::none());

    // FileName and TimeStamp are set only once the path is known to be a file.
    if (!mapgis::is_file(path)) {
        Ref error = kit::call(kit::builtin("FileNotFoundError"), {path});
        // Raises the very instance built by calling FileNotFoundError(path), with its own type.
        kit::raise_object(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
    }
    kit::set_attr(self, "FileName", Ref::borrow(path));
    kit::set_attr(self, "TimeStamp", modification_time(path));
    Ref file = mapgis::open_for_reading(path);
    // with_file closes the file on every exit from read_vector_file.
    mapgis::with_file(file.get(), [&] { read_vector_file(self, path, encoding, file.get()); });
    return kit::none();
}

// None while there is no attribute structure, else FieldStruct.get("fields").
Ref describe_property(Call& call) {
    // FieldStruct is read at the call, and its get method is called, so a missing "fields" key
    // gives None.
    Ref field_struct = kit::get_attr(call.arg(0), "FieldStruct");
    if (field_struct.get() == Py_None) return kit::none();
    return kit::call_method(field_struct.get(), "get", {kit::interned("fields")});
}

Ref get_capabilities(Call& call) {
    PyObject* self = call.arg(0);
    Ref file_type = kit::get_attr(self, "FileType");
    // FileType is None until the constructor has found a valid kind, so an object whose
    // construction failed before that point answers None.
    if (file_type.get() == Py_None) return kit::none();
    Ref summary = kit::new_dict();
    kit::set_item(summary.get(), "type", kit::text("FeatureCollection"));
    kit::set_item(summary.get(), "fileType", file_type);
    kit::set_item(summary.get(), "timeStamp", kit::get_attr(self, "TimeStamp"));

    // os.path.splitext(os.path.basename(FileName))[0]
    Ref file_name = kit::get_attr(self, "FileName");
    Ref os_path = kit::get_attr(kit::std_module("os"), "path");
    Ref base = kit::call_method(os_path.get(), "basename", {file_name.get()});
    Ref parts = kit::call_method(os_path.get(), "splitext", {base.get()});
    kit::set_item(summary.get(), "name", kit::get_item(parts.get(), kit::integer(0).get()));
    kit::set_item(summary.get(), "bbox", kit::get_attr(self, "BBox"));

    Ref epsg = kit::get_attr(self, "EPSG");
    // format(epsg) with no spec, so 4326 gives the name "EPSG:4326".
    Ref epsg_text = kit::format(epsg.get(), nullptr);
    Ref properties = kit::new_dict();
    kit::set_item(properties.get(), "name", kit::format_text("EPSG:%U", epsg_text.get()));
    kit::set_item(properties.get(), "parameters", kit::get_attr(self, "Parameters"));
    // The properties' "crs" key is always None.
    kit::set_item(properties.get(), "crs", kit::none());
    Ref crs = kit::new_dict();
    kit::set_item(crs.get(), "type", kit::text("name"));
    kit::set_item(crs.get(), "properties", properties);
    kit::set_item(summary.get(), "crs", crs);

    Ref field_struct = kit::get_attr(self, "FieldStruct");
    // The counts are copied by indexing FieldStruct, so its own __getitem__ decides what a missing
    // key does.
    if (field_struct.get() != Py_None) {
        Ref counts = kit::new_dict();
        static constexpr kit::Literal keys[] = {"fieldCount", "featureCount"};
        for (kit::Literal key : keys)
            kit::set_item(counts.get(), key, kit::get_item(field_struct.get(), kit::interned(key)));
        kit::set_item(summary.get(), "properties", counts);
    }
    return summary;
}

template <std::size_t I>
Ref layout_text(kit::ClassBuild&) {
    return kit::text(vector::layouts[I].text);
}

// Expands to one class attribute per entry of vector::layouts, in table order.
template <std::size_t... I>
std::vector<kit::Entry> layout_entries(std::index_sequence<I...>) {
    return {kit::Attribute{vector::layouts[I].attribute, layout_text<I>}...};
}

const char class_doc[] = "\nMapGis点线面文件读取类\n    ";

const char init_doc[] =
    "\n"
    "        初始化构造函数，读取MapGIS点、线、面文件的文件头、数据区索引与属性结构，"
    "并据此初始化公共成员【TimeStamp】、【BBox】、【EPSG】、【Parameters】、【FileType】、"
    "【RecordCount】、【FeatureCount】与【FieldStruct】。\n"
    "        EPSG编号：0 - 自由（局部）坐标系；4326 - 地理坐标系；9802 - 兰伯特等角割圆锥投影（双标准纬线）；"
    "9822 - 阿尔伯斯等积割圆锥投影（双标准纬线）；9804 - 墨卡托（正轴等角圆柱）投影；"
    "4214 - 北京54坐标系高斯-克吕格投影；4610 - 西安80坐标系高斯-克吕格投影；"
    "负值 - 用户自定义坐标系。\n"
    "        用法：mapgis = MapGisFile(\"D:/Data/demo.wl\")\n"
    "        :param mapGisFile: MapGIS点、线、面文件名（扩展名分别为wt、wl、wp）\n"
    "        :param mapGisColorLib: 色库文件名（含路径），省略时取默认值：None\n"
    "        :param encoding: 字符集编码，省略时取默认值：'GB2312'\n"
    "        :return: None，失败时抛出异常\n"
    "        ";

const char describe_doc[] =
    "\n"
    "        获取文件的属性字段结构列表，取自【FieldStruct】的【fields】成员，"
    "每个字段描述至少包含名称、类型与长度，浮点类型另含小数位数。\n"
    "        :return: 属性字段结构列表，无效时返回None，失败时抛出异常\n"
    "        ";

const char capabilities_doc[] =
    "\n"
    "        获取文件的基本信息字典（类型、时间戳、名称、范围、坐标系与要素统计）。\n"
    "        :return: 基本信息字典，无效时返回None，失败时抛出异常\n"
    "        ";

}  // namespace

const kit::ClassSpec* mapgis_file_class() {
    using kit::Kind;
    static const kit::ClassSpec spec = [] {
        // The spec is built once, on the first call; the layout attributes come first, then
        // __init__, describeProperty, getCapabilities and the two operations from
        // vector_operations.
        std::vector<kit::Entry> entries = layout_entries(std::make_index_sequence<vector::layouts.size()>{});
        entries.emplace_back(
            kit::Operation{"__init__", Kind::Instance, kit::param_list(init_params), nullptr, init_doc, vector_file_init});
        entries.emplace_back(kit::Operation{"describeProperty", Kind::Instance, {{"self"}}, "Union[list, None]",
                                            describe_doc, describe_property});
        entries.emplace_back(kit::Operation{"getCapabilities", Kind::Instance, {{"self"}}, "Union[dict, None]",
                                            capabilities_doc, get_capabilities});
        // The feature iteration and the export follow here (vector_operations.hpp).
        entries.emplace_back(mapgis::get_feature_operation());
        entries.emplace_back(mapgis::save_as_geojson_operation());
        // The class MapGisFile is based on VelmorBase.
        return kit::ClassSpec{"MapGisFile", "MapGisFile", "VelmorBase", class_doc, std::move(entries)};
    }();
    return &spec;
}

}  // namespace velmor
