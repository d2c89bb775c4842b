// Where MapGisColorLib looks for its file when none is named: MapGIS/Slib/Pcolor.lib
// beside the module, then the same under the root of the current drive.
#include "colour_library_binding.hpp"
#include "record_binding.hpp"

namespace velmor::mapgis {
namespace {

// No name given: None, or a text that str.strip() empties.
bool is_blank(PyObject* name) {
    if (name == Py_None) return true;
    const Py_ssize_t length = PyUnicode_GET_LENGTH(name);
    const int kind = PyUnicode_KIND(name);
    const void* data = PyUnicode_DATA(name);
    for (Py_ssize_t i = 0; i < length; ++i)
        if (!Py_UNICODE_ISSPACE(PyUnicode_READ(kind, data, i))) return false;
    return true;
}

// path.exists()
bool exists(const Ref& path) { return kit::is_true(kit::call_method(path.get(), "exists", {}).get()); }

// Path(<module folder>) / "MapGIS" / "Slib" / "Pcolor.lib", then the same under the
// root of the current drive; the text of the first that exists, resolved, or None.
Ref default_place() {
    Ref pathlib = kit::import_module("pathlib");
    Ref path_class = kit::get_attr(pathlib.get(), "Path");
    Ref folder = kit::text("MapGIS"), slib = kit::text("Slib"), library = kit::text("Pcolor.lib");

    // The module's own file, read when the search runs.
    Ref module_file = kit::dict_get(PyModule_GetDict(kit::module()), kit::interned("__file__"));
    if (!module_file) kit::raise(PyExc_NameError, "name '__file__' is not defined");
    Ref first = kit::get_attr(kit::call(path_class.get(), {module_file.get()}).get(), "parent");
    for (const Ref* part : {&folder, &slib, &library}) first = kit::true_divide(first.get(), part->get());

    Ref found;
    if (exists(first)) {
        found = first;
    } else {
        ordinary_errors_swallowed([&] {
            PyObject* os = kit::std_module("os");
            // os.path.abspath(os.sep): the function is looked up before its argument is read
            Ref path_module = kit::get_attr(os, "path");
            Ref absolute_path = kit::get_attr(path_module.get(), "abspath");
            Ref separator = kit::get_attr(os, "sep");
            Ref root = kit::call(absolute_path.get(), {separator.get()});
            Ref second = kit::call_method(kit::call(path_class.get(), {root.get()}).get(), "joinpath",
                                          {folder.get(), slib.get(), library.get()});
            if (exists(second)) found = second;
        });
    }
    if (!found) return kit::none();
    return kit::str(kit::call_method(found.get(), "resolve", {}).get());
}

}  // namespace

Ref colour_library_name(PyObject* given) {
    // A given name is used exactly as passed: not stripped, not made absolute.
    return is_blank(given) ? default_place() : Ref::borrow(given);
}

}  // namespace velmor::mapgis
