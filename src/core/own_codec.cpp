#include "own_codec.hpp"

#include <cctype>
#include <cstring>
#include <vector>

#include "codec_registry.hpp"
#include "dict_watch.hpp"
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

// `made` is set when the reference is made now: importing the module may run code of
// a script (an import hook).
const Reference& reference(Literal module, Literal codec, bool& made) {
    // Made once per codec and kept for the life of the process.
    static auto& references = *new std::vector<Reference>;
    for (const Reference& r : references)
        if (r.module == module.c_str() && r.codec == codec.c_str()) return r;
    made = true;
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

// What a check found: the answer, and what the registry answered when it was asked.
struct Checked {
    bool answer = false;
    Ref info;
};

Checked check(PyObject* encoding, Literal module, Literal codec, bool& made) {
    if (decoded_without_registry(utf8(encoding))) return {};
    const Reference& known = reference(module, codec, made);
    if (known.method == nullptr || known.definition == nullptr) return {};
    PyObject* args[] = {encoding};
    Checked checked{false, Ref::check(PyObject_Vectorcall(registry_lookup(), args, 1, nullptr))};
    PyObject* info = checked.info.get();
    if (!PyTuple_Check(info) || PyTuple_GET_SIZE(info) != 4 || !plainly_text_encoding(info)) return checked;
    PyObject* decoder = PyTuple_GET_ITEM(info, 1);
    if (!PyCFunction_Check(decoder) || PyCFunction_GET_FUNCTION(decoder) != known.method) return checked;
    PyObject* self = PyCFunction_GET_SELF(decoder);
    checked.answer = self != nullptr && Py_TYPE(self) == known.codec_type && codec_definition(self) == known.definition;
    return checked;
}

}  // namespace

bool decodes_with_own_codec(PyObject* encoding, Literal module, Literal codec) {
    bool made = false;
    return check(encoding, module, codec, made).answer;
}

bool OwnCodecCheck::still_holds(PyObject* encoding) const {
    // The same text (exact texts compare without code of a script).
    if (encoding != name_.get() && PyUnicode_Compare(encoding, name_.get()) != 0) return false;
    // An answer taken from the name alone.
    if (!looked_up_) return true;
    // The registry's cache unchanged: the name is found there, as the same object.
    if (dict_changes() != changes_) return false;
    // A tuple's items cannot change; other information is read for _is_text_encoding.
    return PyTuple_CheckExact(info_.get()) || info_state_.holds(info_.get());
}

int OwnCodecCheck::traverse(visitproc visit, void* arg) const {
    if (info_) Py_VISIT(info_.get());
    return info_state_.traverse(visit, arg);
}

bool OwnCodecCheck::decodes(PyObject* encoding, bool& ran_code) {
    if (kept_ && still_holds(encoding)) return answer_;
    kept_ = false;
    name_.reset();
    info_.reset();
    info_state_.forget();
    // Watched before the lookup, so that a name stored by the search functions counts
    // as a change.
    PyObject* cache = codec_search_cache();
    const bool watched = cache != nullptr && watch_dict(cache) && text_keys_only(cache);
    const std::uint64_t before = dict_changes();
    bool made = false;
    Checked checked = check(encoding, module_, codec_, made);
    bool keep = !made;
    if (checked.info) {
        // A name the unchanged cache holds is found there, running nothing; a name it
        // lacks runs the search functions, whose find is stored (a change).
        keep = keep && watched;
        if (!PyTuple_CheckExact(checked.info.get()))
            keep = keep && info_state_.note(checked.info.get(), {interned("_is_text_encoding")});
    }
    keep = keep && dict_changes() == before;
    if (!keep) {
        // A check not kept may have run code of a script (when unsure, it did).
        ran_code = true;
        info_state_.forget();
        return checked.answer;
    }
    kept_ = true;
    answer_ = checked.answer;
    name_ = Ref::borrow(encoding);
    looked_up_ = static_cast<bool>(checked.info);
    changes_ = before;
    info_ = std::move(checked.info);
    return answer_;
}

}  // namespace velmor::kit
