// MapGisProject: reads a MapGIS project file into `Description` and `Files`.
//
// The constructor does all the work. Layouts are read from the object and records
// unpacked through them (natively while they are the class's own texts); text fields
// and one-byte codes are decoded by calling bytesToStr and bytesInteger on the object
// itself, so that a subclass's versions take part. Entries are appended to `Files` as
// they complete: a truncated file raises the interpreter's struct.error with the
// description and the complete entries already in place.
#include <climits>
#include <string_view>
#include <vector>

#include "core/class_registry.hpp"
#include "core/kit.hpp"
#include "project_file.hpp"
#include "record_binding.hpp"

namespace velmor {
namespace {

namespace project = mapgis::project;
using kit::Call;
using mapgis::OwnLayout;

const OwnLayout& own_head() {
    static const OwnLayout layout(project::head_layout);
    return layout;
}

const OwnLayout& own_entry() {
    static const OwnLayout layout(project::entry_layout);
    return layout;
}

struct Names {
    PyObject* head = kit::interned("_MapGisProject__ProjectHead");
    PyObject* entry = kit::interned("_MapGisProject__ProjectBody");
    PyObject* bytes_to_str = kit::interned("bytesToStr");
    PyObject* bytes_integer = kit::interned("bytesInteger");
};

kit::Prepared<const Names> names;
kit::Prepared<const kit::TableTexts<project::description_keys, &project::KeySource::key>> description_key_texts;
kit::Prepared<const kit::TableTexts<project::member_keys, &project::KeySource::key>> member_key_texts;

// self.bytesToStr(field, encoding)
Ref decoded_text(PyObject* self, PyObject* field, PyObject* encoding) {
    PyObject* args[] = {self, field, encoding};
    return kit::vectorcall_method(names->bytes_to_str, args, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET);
}

// self.bytesInteger(field)
Ref decoded_code(PyObject* self, PyObject* field) {
    PyObject* args[] = {self, field};
    return kit::vectorcall_method(names->bytes_integer, args, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET);
}

// "LineString" if code == 0 else "Point" if code == 1 else "Polygon" if code == 2 else
// "Unknown"
Ref kind_name(PyObject* code) {
    if (PyLong_CheckExact(code)) return kit::text(project::member_kind(kit::integer_value(code).value_or(-1)));
    for (long long candidate : {0LL, 1LL, 2LL})
        if (kit::equals(code, kit::integer(candidate).get())) return kit::text(project::member_kind(candidate));
    return kit::text(project::member_kind(-1));
}

// Reads one record of `layout` from the file and unpacks it into `expected` values.
std::vector<Ref> read_record(PyObject* self, PyObject* file, PyObject* layout_name, const OwnLayout& own,
                             std::size_t expected) {
    Ref layout = kit::read_attribute(self, layout_name);
    Ref size = mapgis::layout_size(layout.get(), own);
    Ref data = kit::call_method(file, "read", {size.get()});
    return mapgis::unpack_record(layout.get(), data.get(), own, expected);
}

// The value of a dictionary key, converted as the key's table says.
Ref converted(PyObject* self, const project::KeySource& source, const std::vector<Ref>& values,
              PyObject* encoding) {
    PyObject* value = values[source.position].get();
    switch (source.conversion) {
        case project::Conversion::AsStored: return Ref::borrow(value);
        case project::Conversion::Text: return decoded_text(self, value, encoding);
        case project::Conversion::Code: return decoded_code(self, value);
        case project::Conversion::Kind: return kind_name(value);
    }
    return kit::none();
}

void read_project(PyObject* self, PyObject* path, PyObject* encoding, PyObject* file) {
    const std::vector<Ref> head =
        read_record(self, file, names->head, own_head(), project::head::value_count);


    Ref identification = decoded_text(self, head[project::head::Identification].get(), encoding);
    Ref magic = kit::text(project::identification);
    Ref type_code = kit::integer(project::type_code);
    if (!kit::equals(identification.get(), magic.get()) ||
        !kit::equals(head[project::head::TypeCode].get(), type_code.get())) {
        Ref message = kit::format_text("[%U] format invalid.", path);
        kit::raise_object(PyExc_Exception, message.get());
    }

    Ref description = kit::new_dict();
    for (std::size_t i = 0; i < project::description_keys.size(); ++i) {
        const project::KeySource& source = project::description_keys[i];
        Ref value = source.position == project::head::Identification ? identification
                                                                       : converted(self, source, head, encoding);
        kit::set_item(description.get(), (*description_key_texts)[i], value);
    }
    kit::set_item(description.get(), "sourceFile", Ref::borrow(path));
    kit::set_attr(self, "Description", description);
    kit::set_attr(self, "Files", kit::new_list());

    mapgis::repeat(head[project::head::Files].get(), [&] {
        const std::vector<Ref> entry =
            read_record(self, file, names->entry, own_entry(), project::entry::value_count);
        std::vector<Ref> values = entry;
        values[project::entry::Type] = decoded_code(self, entry[project::entry::Type].get());
        Ref member = kit::new_dict();
        for (std::size_t i = 0; i < project::member_keys.size(); ++i)
            kit::set_item(member.get(), (*member_key_texts)[i], converted(self, project::member_keys[i], values, encoding));
        kit::call_method(kit::get_attr(self, "Files").get(), "append", {member.get()});
    });
}

Ref project_init(Call& call) {
    kit::call_base_init(call);
    PyObject* self = call.arg(0);
    PyObject* path = call.arg(1);
    PyObject* encoding = call.arg(2);
    kit::set_attr(self, "Description", kit::none());
    kit::set_attr(self, "Files", kit::none());
    // No regular file: no project, and no error.
    if (!mapgis::is_file(path)) return kit::none();
    Ref file = mapgis::open_for_reading(path);
    mapgis::with_file(file.get(), [&] { read_project(self, path, encoding, file.get()); });
    return kit::none();
}

Ref head_layout_text(kit::ClassBuild&) { return kit::text(project::head_layout); }
Ref entry_layout_text(kit::ClassBuild&) { return kit::text(project::entry_layout); }

const char class_doc[] =
    "\n"
    "    MapGIS工程文件（MPJ）读取类\n"
    "    用法：\n"
    "        1、以工程文件名创建读取对象：project = MapGisProject(\"D:/Data/demo.mpj\")\n"
    "        2、读取工程描述与成员文件列表：project.Description、project.Files\n"
    "    ";

const char init_doc[] =
    "\n"
    "        初始化构造函数，读取工程文件头与全部成员文件条目。\n"
    "        :param file: MapGIS工程文件名\n"
    "        :param encoding: 编码（代码页），省略时取默认值：'GB2312'\n"
    "        :return: None，失败时抛出异常\n"
    "        ";

}  // namespace

const kit::ClassSpec* mapgis_project_class() {
    using kit::Kind;
    static const kit::ClassSpec spec{
        "MapGisProject", "MapGisProject", "VelmorBase", class_doc,
        {
            kit::Attribute{"__ProjectHead", head_layout_text},
            kit::Attribute{"__ProjectBody", entry_layout_text},
            kit::Operation{"__init__", Kind::Instance,
                           {{"self"}, {"file", "str"}, {"encoding", "str", kit::text_default("GB2312")}}, nullptr,
                           init_doc, project_init},
        }};
    return &spec;
}

}  // namespace velmor
