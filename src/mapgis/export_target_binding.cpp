// The output of the GeoJSON export: opened as open(fileName, "w", encoding="utf-8")
// opens it, once it is known not to be one of the export's inputs.
//
// Why an output file is refused: the export opens its output first, which empties the
// file, and reads its inputs afterwards. Written onto the vector file, it would find a
// short file and fail, the data gone; written onto the colour library, the iteration
// would load an empty library and "succeed" with every colour the default.
//
// A file is the same file whatever path reaches it (another spelling, a symbolic link,
// a hard link), so files are compared by identity, not by name. An output that does not
// exist yet, or an input that names no file, has nothing to protect.
#include "export_target_binding.hpp"

#include <optional>

#include "colour_library_binding.hpp"
#include "file_identity.hpp"
#include "record_binding.hpp"

namespace velmor::mapgis {
namespace {

// The identity of the file a path object (text, bytes or a path-like object, as open()
// takes them) names; nothing when it names none or is no path at all.
std::optional<FileIdentity> identity_of(PyObject* path) {
    Ref bytes;
    try {
        bytes = kit::filesystem_bytes(path);
    } catch (const PythonError&) {
        if (!PyErr_ExceptionMatches(PyExc_Exception)) throw;
        kit::clear_error();
        return std::nullopt;
    }
    return file_identity(PyBytes_AS_STRING(bytes.get()));
}

// The reader's attribute as it is now; nothing when reading it fails (the export then
// meets that failure where it reads the attribute itself).
Ref attribute_or_nothing(PyObject* reader, const char* name) {
    Ref value;
    ordinary_errors_swallowed([&] { value = kit::get_attr(reader, kit::interned_text(name).get()); });
    return value;
}

// The file the feature iteration's colour library loads: MapGisColorLib(PcolorLibFile).
// When PcolorLibFile is None or blank, that is the file the default search finds: the
// search only tests two fixed places for existence, opening and creating nothing, so it
// is run here as well, and the library found there is protected as a named one is. A
// PcolorLibFile of another type makes the constructor fail, which loads nothing.
Ref colour_library_file(PyObject* reader) {
    Ref given = attribute_or_nothing(reader, "PcolorLibFile");
    if (!given || (given.get() != Py_None && !PyUnicode_CheckExact(given.get()))) return Ref();
    Ref name;
    ordinary_errors_swallowed([&] { name = colour_library_name(given.get()); });
    return name && name.get() != Py_None ? name : Ref();
}

[[noreturn]] void refuse(PyObject* file_name, const char* what, PyObject* input) {
    const Ref message = kit::format_text(
        "[%S] refused as the output: it is the same file as the %s [%S]; writing the output would destroy it",
        file_name, what, input);
    kit::raise_object(PyExc_Exception, message.get());
}

struct Names {
    PyObject* mode = kit::interned("w");
    PyObject* utf8 = kit::interned("utf-8");
    PyObject* encoding_keyword = kit::tuple({Ref::borrow(kit::interned("encoding"))}).release();
};

kit::Prepared<const Names> names;

}  // namespace

void refuse_output_onto_input(PyObject* reader, PyObject* file_name, PyObject* output_bytes) {
    const std::optional<FileIdentity> output = file_identity(PyBytes_AS_STRING(output_bytes));
    if (!output) return;
    if (Ref source = attribute_or_nothing(reader, "FileName"); source && identity_of(source.get()) == output)
        refuse(file_name, "MapGIS file being exported", source.get());
    if (Ref library = colour_library_file(reader); library && identity_of(library.get()) == output)
        refuse(file_name, "colour library the export reads", library.get());
}


Ref open_export_target(PyObject* reader, PyObject* file_name) {
    const Names& n = *names;
    // Converted once, for the refusal and for open() alike: a path-like object's
    // __fspath__ and the file-system encoding's error handler may be a script's, which
    // open(file_name) alone would run once.
    const std::optional<kit::FilesystemPath> path = kit::filesystem_path(file_name);
    if (path) refuse_output_onto_input(reader, file_name, path->bytes.get());
    PyObject* args[] = {path ? path->for_call.get() : file_name, n.mode, n.utf8};
    try {
        return kit::vectorcall(kit::builtin("open"), args, 2, n.encoding_keyword);
    } catch (const PythonError&) {
        if (path) kit::name_path_in_error(*path);
        throw;
    }
}

}  // namespace velmor::mapgis
