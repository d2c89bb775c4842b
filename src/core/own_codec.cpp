#include "own_codec.hpp"

#include <cctype>
#include <cstring>
#include <vector>

#include "kit.hpp"

namespace velmor::kit {
namespace {

// The names PyUnicode_Decode decodes without the registry, and a margin around them:
// a name that is not recognised is simply decoded by the interpreter.
bool decoded_without_registry(std::string_view name) {
    char lower[64];
    if (name.size() > sizeof lower) return true;
    for (std::size_t i = 0; i < name.size(); ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    const std::string_view folded(lower, name.size());
    for (const char* part : {"utf", "ascii", "latin", "8859", "mbcs"})
        if (folded.find(part) != std::string_view::npos) return true;
    return false;
}

// A multibyte codec object holds, right after its object head, the address of its
// codec's static definition (CPython's MultibyteCodecObject): two codec objects of the
// same codec hold the same address. Only compared, never followed.
const void* codec_definition(PyObject* codec) {
    PyTypeObject* type = Py_TYPE(codec);
    if (type->tp_itemsize != 0 || type->tp_basicsize < static_cast<Py_ssize_t>(sizeof(PyObject) + sizeof(void*)))
        return nullptr;
    const void* definition = nullptr;
    std::memcpy(&definition, reinterpret_cast<const char*>(codec) + sizeof(PyObject), sizeof definition);
    return definition;
}

// What the decoder of a codec of the interpreter is: the decode method of a codec object
// that its module makes for it.
struct Reference {
    const char* module;
    const char* codec;
    PyCFunction method = nullptr;
    PyTypeObject* codec_type = nullptr;
    Ref held_type;  // keeps codec_type alive while objects are compared with it
    const void* definition = nullptr;
};

const Reference& reference(Literal module, Literal codec) {
    // Made once per codec and kept for the life of the process.
    static auto& references = *new std::vector<Reference>;
    for (const Reference& r : references)
        if (r.module == module.c_str() && r.codec == codec.c_str()) return r;
    Reference r{module.c_str(), codec.c_str(), nullptr, nullptr, Ref(), nullptr};
    try {
        Ref imported = Ref::check(PyImport_ImportModule(module.c_str()));
        Ref made = call_method(imported.get(), "getcodec", {text(codec.c_str()).get()});
        Ref decode = get_attr(made.get(), "decode");
        if (PyCFunction_Check(decode.get()) && PyCFunction_GET_SELF(decode.get()) == made.get()) {
            r.method = PyCFunction_GET_FUNCTION(decode.get());
            r.codec_type = Py_TYPE(made.get());
            r.held_type = Ref::borrow(reinterpret_cast<PyObject*>(r.codec_type));
            r.definition = codec_definition(made.get());
        }
    } catch (const PythonError&) {
        // A codec the interpreter cannot make is never recognised.
        PyErr_Clear();
    }
    references.push_back(std::move(r));
    return references.back();
}

PyObject* registry_lookup() {
    static PyObject* const lookup = [] {
        Ref codecs = Ref::check(PyImport_ImportModule("_codecs"));
        return get_attr(codecs.get(), "lookup").release();
    }();
    return lookup;
}

// What decoding asks of a codec found that is not a plain tuple: its _is_text_encoding
// attribute, when it has one, must be true. Answered only where reading it runs no
// code of a script (no descriptor, the generic attribute lookup) and the value is a
// truth value: otherwise the codec is not recognised and the interpreter decodes.
bool plainly_text_encoding(PyObject* info) {
    if (PyTuple_CheckExact(info)) return true;
    PyTypeObject* type = Py_TYPE(info);
    if (type->tp_getattro != PyObject_GenericGetAttr) return false;
    static PyObject* const name = interned("_is_text_encoding");
    const Ref entry = class_entry(reinterpret_cast<PyObject*>(type), name);
    if (!entry && !Py_IS_TYPE(reinterpret_cast<PyObject*>(type), &PyType_Type)) return false;
    if (entry && Py_TYPE(entry.get())->tp_descr_get != nullptr) return false;
    PyObject* value = nullptr;
    if (check_status(PyObject_GetOptionalAttr(info, name, &value)) == 0) return true;
    const Ref held = Ref::steal(value);
    return PyBool_Check(value) && value == Py_True;
}

}  // namespace

bool decodes_with_own_codec(PyObject* encoding, Literal module, Literal codec) {
    if (decoded_without_registry(utf8(encoding))) return false;
    const Reference& known = reference(module, codec);
    if (known.method == nullptr || known.definition == nullptr) return false;
    PyObject* args[] = {encoding};
    const Ref info = Ref::check(PyObject_Vectorcall(registry_lookup(), args, 1, nullptr));
    if (!PyTuple_Check(info.get()) || PyTuple_GET_SIZE(info.get()) != 4 || !plainly_text_encoding(info.get()))
        return false;
    PyObject* decoder = PyTuple_GET_ITEM(info.get(), 1);
    if (!PyCFunction_Check(decoder) || PyCFunction_GET_FUNCTION(decoder) != known.method) return false;
    PyObject* self = PyCFunction_GET_SELF(decoder);
    return self != nullptr && Py_TYPE(self) == known.codec_type && codec_definition(self) == known.definition;
}

}  // namespace velmor::kit
