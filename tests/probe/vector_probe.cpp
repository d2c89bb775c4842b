// The attribute reader of the vector-file feature iteration, reachable outside it, for
// its tests (tests/test_vector_attributes.py).
//
// The module builds its own Messenger and VelmorBase from their class specs, so that a
// test's owner object derived from this VelmorBase takes the native path of bytesToStr
// and bytesInteger, and any other owner the call through the class. VectorProbe
// reads one record through an in-memory image (readImage) or through a file object's
// own seek and read (readFile).
#include <span>

#include "core/class_registry.hpp"
#include "core/kit.hpp"
#include "probe_module.hpp"
#include "mapgis/attribute_binding.hpp"
#include "mapgis/byte_source.hpp"

namespace velmor::probe {
namespace {

using kit::Call;

std::int64_t position_of(PyObject* position) {
    const long long value = PyLong_AsLongLong(position);
    if (value == -1 && PyErr_Occurred()) throw PythonError{};
    return value;
}

// readImage(owner, image, position): the record at `position` of the file image.
constexpr kit::Param image_params[] = {{"owner"}, {"image", "bytes"}, {"position", "int"}};

Ref read_image(Call& call) {
    const kit::Args<image_params> args(call);
    PyObject* image = args.exact<1>();
    mapgis::MemorySource source(std::span<const unsigned char>(
        reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(image)), static_cast<std::size_t>(PyBytes_GET_SIZE(image))));
    mapgis::AttributeReader reader(args.object<0>());
    return reader.read(source, position_of(args.exact<2>()));
}

// readFile(owner, file, position): the record at `position`, read through file.seek
// and file.read.
constexpr kit::Param file_params[] = {{"owner"}, {"file"}, {"position", "int"}};

Ref read_file(Call& call) {
    const kit::Args<file_params> args(call);
    mapgis::FileObjectSource source(args.object<1>());
    mapgis::AttributeReader reader(args.object<0>());
    return reader.read(source, position_of(args.exact<2>()));
}

const kit::ClassSpec* probe_class() {
    using kit::Kind;
    static const kit::ClassSpec spec{
        "VectorProbe", "VectorProbe", nullptr, "The vector-file attribute reader's probe.",
        {
            kit::Operation{"readImage", Kind::StaticMethod, kit::param_list(image_params), "dict", "", read_image},
            kit::Operation{"readFile", Kind::StaticMethod, kit::param_list(file_params), "dict", "", read_file},
        }};
    return &spec;
}

int execute(PyObject* m) {
    const bool done = kit::boundary([&] {
        prepare_kit(m);
        check_status(PyModule_AddObjectRef(m, "Messenger", kit::make_class(*messenger_class()).get()));
        check_status(PyModule_AddObjectRef(m, "VelmorBase", kit::make_class(*velmor_base_class()).get()));
        check_status(PyModule_AddObjectRef(m, "VectorProbe", kit::make_class(*probe_class()).get()));
    });
    return done ? 0 : -1;
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(execute)},
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "velmor_vector_probe", "The vector-file attribute reader's probe.", 0, nullptr, slots,
    nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace velmor::probe

extern "C" PyMODINIT_FUNC PyInit_velmor_vector_probe() { return PyModuleDef_Init(&velmor::probe::definition); }
