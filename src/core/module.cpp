// Module start-up: one module per process, tied to the first interpreter that loads it.
//
// The create step hands out the one module object; the execute step runs the module
// body once (attributes, standard imports, the classes in source order, __test__).
// Loading again in the same interpreter, also under another name or after the entry
// was deleted from sys.modules, yields that same object and runs nothing.
#include <cstdint>
#include <utility>

#include "class_registry.hpp"
#include "kit_internal.hpp"
#include "module_state.hpp"

namespace velmor {
namespace {

constexpr char qualified_name[] = "src.velmorpy";

// Process-wide: the interpreter that owns the module (never reset) and the module the
// start-up ran on (released only when the start-up fails).
std::int64_t owning_interpreter = -1;
PyObject* held_module = nullptr;

const char module_doc[] =
    "\n"
    "    主要模块如下：\n"
    "    ●Messenger - 消息事件订阅与发布类\n"
    "    ●MapGisProject - MapGIS工程文件（MPJ）读取类\n"
    "    ●MapGisColorLib - MapGIS色库（青品黄黑转红绿蓝）读取类\n"
    "    ●MapGisFile - MapGIS点、线、面文件读取类\n"
    "    ●Projection - 轻量级坐标投影类\n"
    "    ●MapGrid - 国家基本比例尺图幅网格与编号类\n"
    "    ●Geometry - 地学几何对象的加载、编码、转换与序列化类\n";

constexpr const char* public_names[] = {
    "Messenger", "MapGisProject", "MapGisColorLib", "MapGisFile", "Projection", "MapGrid", "Geometry",
};

// The names of typing the module body imports.
constexpr kit::Literal typing_names[] = {"Callable", "Any", "Iterator", "Union"};

void set_attribute(PyObject* m, const char* name, const Ref& value) {
    check_status(PyModule_AddObjectRef(m, name, value.get()));
}

Ref import(const char* name) { return kit::import_module(name); }

void run_module_body(PyObject* m) {
    set_attribute(m, "__version__", kit::text("2025.9.10"));
    set_attribute(m, "__author__", kit::text("velmorpy developers"));
    set_attribute(m, "__copyright__", kit::text("Copyright (c) velmorpy developers"));
    Ref all = kit::new_list();
    for (const char* name : public_names) kit::append(all.get(), kit::text(name));
    set_attribute(m, "__all__", all);

    for (const char* name : kit::std_module_names) {
        Ref std_module = import(name);
        kit::detail::keep_std_module(name, std_module.get());
        set_attribute(m, name, std_module);
    }
    Ref dataclasses = import("dataclasses");
    set_attribute(m, "dataclass", kit::get_attr(dataclasses.get(), "dataclass"));
    Ref typing = import("typing");
    for (const kit::Literal name : typing_names) set_attribute(m, name.c_str(), kit::get_attr(typing.get(), name));

    // What the module keeps is made now: with the standard modules in hand, before
    // any class.
    kit::detail::build_module_state();
    for (const ClassSpecOf spec_of : module_classes()) {
        const kit::ClassSpec& spec = *spec_of();
        set_attribute(m, spec.name, kit::make_class(spec));
    }

    // As a script module would: nothing follows either way.
    Ref name = kit::get_attr(m, "__name__");
    kit::equals(name.get(), kit::text("__main__").get());

    Ref tests = kit::new_dict();
    PyObject* ns = PyModule_GetDict(m);
    for (const TestEntry& entry : test_entries()) {
        const Ref cls = kit::get_item(ns, kit::interned_text(entry.class_name).get());
        Ref operation = kit::get_attr(cls.get(), entry.operation);
        kit::set_item(tests.get(), kit::interned_text(entry.key).get(), kit::get_attr(operation.get(), "__doc__"));
    }
    set_attribute(m, "__test__", tests);
}

PyObject* create_module(PyObject* spec, PyModuleDef*) {
    const std::int64_t current = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (current == -1) return nullptr;
    if (owning_interpreter == -1) {
        owning_interpreter = current;
    } else if (current != owning_interpreter) {
        kit::boundary([] {
            kit::raise(PyExc_ImportError,
                       "Interpreter change detected - this module can only be loaded into one interpreter per process.");
        });
        return nullptr;
    }
    if (held_module != nullptr) return Py_NewRef(held_module);

    PyObject* created = nullptr;
    kit::boundary([&] {
        Ref name = kit::get_attr(spec, "name");
        Ref m = Ref::check(PyModule_NewObject(name.get()));
        PyObject* ns = PyModule_GetDict(m.get());
        const struct {
            const char* from;
            const char* to;
            bool none_too;
        } copies[] = {
            {"loader", "__loader__", true},
            {"origin", "__file__", true},
            {"parent", "__package__", true},
            {"submodule_search_locations", "__path__", false},
        };
        for (const auto& copy : copies) {
            const Ref value = kit::optional_attribute(spec, kit::interned_text(copy.from).get());
            if (!value || (value.get() == Py_None && !copy.none_too)) continue;
            kit::set_item(ns, kit::interned_text(copy.to).get(), value);
        }
        created = m.release();
    });
    return created;
}

int execute_module(PyObject* m) {
    if (held_module != nullptr) {
        if (held_module == m) return 0;
        kit::boundary([] {
            kit::raise(PyExc_RuntimeError,
                       "Module 'velmorpy' has already been imported. Re-initialisation is not supported.");
        });
        return -1;
    }
    held_module = Py_NewRef(m);
    kit::detail::hold_module(m);
    bool constants_built = false;
    const bool done = kit::boundary([&] {
        Ref builtins = import("builtins");
        check_status(PyModule_AddObjectRef(m, "__builtins__", builtins.get()));

        // The version warning names the release series the module was written for.
        const int major = (Py_Version >> 24) & 0xFF, minor = (Py_Version >> 16) & 0xFF;
        if (major != 3 || minor != 13) {
            const Ref message =
                kit::format_text("compile time Python version %d.%d of module '%.100s' %s runtime version %d.%d", 3, 13,
                                 qualified_name, "does not match", major, minor);
            const Ref warn = kit::get_attr(import("warnings").get(), "warn");
            kit::call(warn.get(), {message.get(), PyExc_RuntimeWarning, kit::integer(1).get()});
        }
        kit::detail::ready_function_type();
        kit::detail::ready_generator_type();
        constants_built = true;

        PyObject* modules = PyImport_GetModuleDict();
        if (!kit::dict_contains(modules, kit::interned(qualified_name)))
            kit::set_item(modules, kit::interned(qualified_name), Ref::borrow(m));
        kit::detail::capture_builtins(builtins.get());
        run_module_body(m);
    });
    if (done) return 0;
    if (constants_built) kit::detail::add_traceback_entry("init src.velmorpy");
    kit::detail::release_module();
    const Ref released = Ref::steal(std::exchange(held_module, nullptr));
    return -1;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(create_module)},
    {Py_mod_exec, reinterpret_cast<void*>(execute_module)},
    // The module's state and its kept answers rely on the interpreter's lock.
    {Py_mod_gil, Py_MOD_GIL_USED},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "velmorpy",
    module_doc,
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace velmor

extern "C" PyMODINIT_FUNC PyInit_velmorpy() { return PyModuleDef_Init(&velmor::module_def); }
