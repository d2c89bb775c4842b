#include "own_codec.hpp"

#include <cctype>
#include <span>

#include "interpreter_internals.hpp"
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

// The module `name` when the interpreter has imported it already, or nothing. Asking
// imports nothing: an import would run the finders and loaders on sys.meta_path, which a
// script may have put there, where decoding would have run none.
Ref imported_module(Literal name) {
    PyObject* modules = PyImport_GetModuleDict();
    if (modules == nullptr || !PyDict_CheckExact(modules)) return Ref();
    return dict_get(modules, interned(name));
}

// A copy of the reference to the decoder of `codec` of `module`, made now if need be and
// if the module is imported (never recognised until it is: decoding with the codec
// imports it first, through the registry's search). Making the reference may run code
// of a script (an object of a script's in sys.modules) and let another thread make the
// same reference meanwhile: the table is written only once the reference is whole, and
// never read by reference across a call into the interpreter.
CodecReference reference(Literal module, Literal codec) {
    const auto find = [&]() -> const CodecReference* {
        const ModuleState& state = module_state();
        for (int i = 0; i < state.codec_count; ++i)
            if (state.codecs[i].module == module.c_str() && state.codecs[i].codec == codec.c_str())
                return &state.codecs[i];
        return nullptr;
    };
    if (const CodecReference* known = find()) return *known;
    CodecReference made{module.c_str(), codec.c_str()};
    Ref codec_type;
    try {
        const Ref imported = imported_module(module);
        if (!imported) return made;
        const Ref codec_object = call_method(imported.get(), "getcodec", {text(codec.c_str()).get()});
        const Ref decode = get_attr(codec_object.get(), "decode");
        if (PyCFunction_Check(decode.get()) && PyCFunction_GET_SELF(decode.get()) == codec_object.get()) {
            made.method = PyCFunction_GET_FUNCTION(decode.get());
            codec_type = Ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(codec_object.get())));
            made.definition = internals::multibyte_codec_definition(codec_object.get());
        }
    } catch (const PythonError&) {
        // A codec the interpreter cannot make is never recognised.
        clear_error();
    }
    if (const CodecReference* known = find()) return *known;
    ModuleState& state = module_state();
    // Kept for the life of the process with the table; a codec the full table has no
    // room for is not recognised.
    if (state.codec_count == ModuleState::most_codecs) return CodecReference{};
    made.codec_type = codec_type.release();
    state.codecs[state.codec_count++] = made;
    return made;
}

// Whether reading _is_text_encoding of `info` (not a plain tuple) runs no code of a
// script: its class's entry of that name is no descriptor and its own attributes are
// keyed by texts; the answer then rests on the class and on its own dictionary.
bool plain_information(Kept& kept, PyObject* info) {
    PyTypeObject* type = Py_TYPE(info);
    PyObject* name = module_state().text_encoding_name;
    if (!generic_lookup(type)) return false;
    const Ref entry = class_entry(reinterpret_cast<PyObject*>(type), name);
    if (entry && Py_TYPE(entry.get())->tp_descr_get != nullptr) return false;
    kept.rest_on_class(type);
    if (PyType_HasFeature(type, Py_TPFLAGS_MANAGED_DICT) || type->tp_dictoffset != 0) {
        const Ref dict = Ref::check(PyObject_GenericGetDict(info, nullptr));
        if (!text_keyed_dict(dict.get())) return false;
        kept.rest_on_dict(dict.get());
    }
    return true;
}

// What decoding asks of codec information that is not a plain tuple: its
// _is_text_encoding attribute, when it has one, must be true. Recognised only where the
// value is True itself: otherwise the interpreter decodes, and answers.
bool text_encoding(Kept& kept, PyObject* info) {
    if (PyTuple_CheckExact(info)) return true;
    const bool plain = plain_information(kept, info);
    if (!plain) kept.rest_on_unsignalled();
    PyObject* value = nullptr;
    const int found = PyObject_GetOptionalAttr(info, module_state().text_encoding_name, &value);
    if (!plain) code_may_have_run();
    const Ref held = Ref::steal(value);
    return check_status(found) == 0 || value == Py_True;
}

// The registry's answer for `encoding`, counting the search functions when it ran them.
Ref look_up(PyObject* encoding, Kept& kept) {
    PyObject* cache = internals::codec_search_cache();
    // What Kept::rest_on_dict asks of it, asked here since the answer is needed below.
    const bool watched = cache != nullptr && text_keyed_dict(cache) && watch_dict(cache);
    if (!watched) kept.rest_on_unsignalled();
    const std::uint64_t before = module_state().dict_changes;
    PyObject* args[] = {encoding};
    PyObject* info = PyObject_Vectorcall(module_state().codec_lookup, args, 1, nullptr);
    // Answered from the watched, unchanged cache: nothing else ran.
    if (info == nullptr || !watched || before != module_state().dict_changes) code_may_have_run();
    return Ref::check(info);
}

// Which of `codecs` of `module` decoding with `info`, what the registry found, would run.
int decoder_of(PyObject* info, Literal module, std::span<const Literal> codecs) {
    PyObject* decoder = PyTuple_GET_ITEM(info, 1);
    if (!PyCFunction_Check(decoder)) return OwnCodecCheck::none;
    PyObject* self = PyCFunction_GET_SELF(decoder);
    if (self == nullptr) return OwnCodecCheck::none;
    for (std::size_t i = 0; i < codecs.size(); ++i) {
        // Asked after the lookup: the module of a codec found is imported by then.
        const CodecReference known = reference(module, codecs[i]);
        if (known.method == nullptr || known.definition == nullptr) continue;
        if (PyCFunction_GET_FUNCTION(decoder) == known.method &&
            Py_TYPE(self) == reinterpret_cast<PyTypeObject*>(known.codec_type) &&
            internals::multibyte_codec_definition(self) == known.definition)
            return static_cast<int>(i);
    }
    return OwnCodecCheck::none;
}

}  // namespace

int OwnCodecCheck::traverse(visitproc visit, void* arg) const {
    for (const Ref* held : {&info_, &info_type_, &info_dict_})
        if (*held) Py_VISIT(held->get());
    return kept_.traverse(visit, arg);
}

OwnCodecCheck::Shape OwnCodecCheck::shape_of(PyObject* info) {
    PyTypeObject* type = Py_TYPE(info);
    Shape shape{reinterpret_cast<PyObject*>(type), nullptr, Ref()};
    if (PyType_HasFeature(type, Py_TPFLAGS_MANAGED_DICT) || type->tp_dictoffset != 0) {
        // Made first if need be, so that the place holds it from now on.
        shape.dict = Ref::check(PyObject_GenericGetDict(info, nullptr));
        shape.dict_place = _PyObject_GetDictPtr(info);
    }
    return shape;
}

bool OwnCodecCheck::same_information() const {
    // Whose class and own dictionary decoding reads _is_text_encoding from: assigning
    // __class__ or __dict__ changes which they are, and no signal reports it. While its
    // class is the same, the object keeps its dictionary at the same place.
    if (!info_) return true;
    if (reinterpret_cast<PyObject*>(Py_TYPE(info_.get())) != info_type_.get()) return false;
    return info_dict_place_ == nullptr || *info_dict_place_ == info_dict_.get();
}

int OwnCodecCheck::codec(PyObject* encoding) {
    // The same text (exact texts compare without code of a script).
    if (name_ && (encoding == name_.get() || PyUnicode_Compare(encoding, name_.get()) == 0) && kept_.holds() &&
        same_information())
        return answer_;
    name_.reset();
    info_.reset();
    info_type_.reset();
    info_dict_.reset();
    info_dict_place_ = nullptr;
    kept_.start(Kept::Scope::WhileSignalsHold);
    if (decoded_without_registry(utf8(encoding))) {
        kept_.finish();
        name_ = Ref::borrow(encoding);
        answer_ = none;
        return none;
    }
    const Ref info = look_up(encoding, kept_);
    int answer = none;
    Shape shape;
    if (PyTuple_Check(info.get()) && PyTuple_GET_SIZE(info.get()) == 4 && text_encoding(kept_, info.get())) {
        shape = shape_of(info.get());
        answer = decoder_of(info.get(), module_, std::span<const Literal>(codecs_, static_cast<std::size_t>(count_)));
    }
    if (kept_.finish()) {
        name_ = Ref::borrow(encoding);
        answer_ = answer;
        if (shape.type) {
            info_ = info;
            info_type_ = Ref::borrow(shape.type);
            info_dict_ = std::move(shape.dict);
            info_dict_place_ = shape.dict_place;
        }
    }
    return answer;
}

}  // namespace velmor::kit
