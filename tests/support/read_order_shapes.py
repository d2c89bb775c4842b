"""Shapes of source that leave the order of two reads from the interpreter to the compiler,
or call the interpreter directly, in ways a reading of the source as text does not see.
Each shape is one or more files under src, the first of them named after the shape and
holding the call or operator the source checks must refuse; the others hold what it
needs (a helper of another subsystem, the source file defining a header's member).

tests/test_interpreter_read_order.py and tests/test_interpreter_calls_outside_kit.py parse
each shape in a tree of its own and expect the findings to name its first file;
tools/plant_source_check_shapes.py writes them into a copy of the module's tree."""

PRELUDE = '#include "core/kit.hpp"\n\n#include <functional>\n#include <string>\n#include <utility>\n#include <vector>\n\n'


def _shape(subsystem, name, body, others=None, check="read_order", include=""):
    files = {f"{subsystem}/{name}.cpp": PRELUDE + include +
             f"namespace velmor::{name} {{\n\n{body}\n}}  // namespace velmor::{name}\n"}
    files.update(others or {})
    return name, files, check


# functions taking the values read, declared only: what they do is no matter here
USES = ("double use(double a, double b);\nbool use_truth(bool a);\nRef combine(const Ref& a, const Ref& b);\n"
        "bool both_true(bool a, bool b);\n")


_HEADER_SHAPE = "member_defined_in_source_called_in_header"

SHAPES = [
    # the operands of a binary operator
    _shape("projection", "difference_of_two_reads", USES +
           "double difference(PyObject* a, PyObject* b) { return kit::as_double(a) - kit::as_double(b); }\n"),
    _shape("mapgrid", "equal_lengths", USES +
           "bool same_length(PyObject* a, PyObject* b) { return kit::length(a) == kit::length(b); }\n"),
    _shape("geometry", "less_inside_one_argument", USES +
           "bool ordered(PyObject* a, PyObject* b) { return use_truth(kit::as_double(a) < kit::as_double(b)); }\n"),
    _shape("mapgis", "sum_of_two_strings", USES +
           "std::string text_of(PyObject* o) { return std::string(kit::utf8(kit::str(o).get())); }\n"
           "std::string joined(PyObject* a, PyObject* b) { return text_of(a) + text_of(b); }\n"),
    # lambdas
    _shape("projection", "lambda_held_in_a_variable", USES +
           "double sum(PyObject* a, PyObject* b) {\n"
           "    auto read = [](PyObject* o) { return kit::as_double(o); };\n"
           "    return use(read(a), read(b));\n}\n"),
    _shape("projection", "lambda_called_in_place", USES +
           "double sum(PyObject* a, PyObject* b) {\n"
           "    return use([&] { return kit::as_double(a); }(), kit::as_double(b));\n}\n"),
    _shape("projection", "lambda_held_in_a_function_object", USES +
           "double sum(PyObject* a, PyObject* b) {\n"
           "    std::function<double(PyObject*)> read = [](PyObject* o) { return kit::as_double(o); };\n"
           "    return use(read(a), read(b));\n}\n"),
    _shape("mapgis", "lambda_run_by_with_finally", USES +
           "double sum(PyObject* a, PyObject* b) {\n"
           "    return use(kit::with_finally([&] { return kit::as_double(a); }, [] {}), kit::as_double(b));\n}\n"),
    # reading helpers
    _shape("mapgis", "helper_of_another_subsystem_called_unqualified",
           "Ref pair_of(PyObject* a, PyObject* b) { return combine_refs(other_subsystem_item(a), other_subsystem_item(b)); }\n",
           {"projection/helper_of_another_subsystem.hpp":
                '#pragma once\n#include "core/kit.hpp"\nnamespace velmor {\n'
                "Ref other_subsystem_item(PyObject* o);\nRef combine_refs(const Ref& a, const Ref& b);\n}\n",
            "projection/helper_of_another_subsystem.cpp":
                '#include "helper_of_another_subsystem.hpp"\nnamespace velmor {\n'
                "Ref other_subsystem_item(PyObject* o) { return kit::get_item(o, o); }\n}\n"},
           include='#include "projection/helper_of_another_subsystem.hpp"\n\n'),
    (_HEADER_SHAPE,
     {f"geometry/{_HEADER_SHAPE}.hpp":
          '#pragma once\n#include "core/kit.hpp"\nnamespace velmor::geometry {\n'
          "double use(double a, double b);\n"
          "class PointReader {\npublic:\n    double coordinate(PyObject* point) const;\n"
          "    double sum(PyObject* a, PyObject* b) const { return use(coordinate(a), coordinate(b)); }\n};\n}\n",
      f"geometry/{_HEADER_SHAPE}.cpp":
          f'#include "{_HEADER_SHAPE}.hpp"\nnamespace velmor::geometry {{\n'
          "double PointReader::coordinate(PyObject* point) const { return kit::as_double(point); }\n}\n"},
     "read_order"),
    _shape("mapgrid", "reading_macro", USES +
           "#define READ_NUMBER(object) kit::as_double(object)\n"
           "double sum(PyObject* a, PyObject* b) { return use(READ_NUMBER(a), READ_NUMBER(b)); }\n"),
    _shape("projection", "default_argument_that_reads", USES +
           "inline PyObject* scale_object = nullptr;\n"
           "double scaled(double x, double scale = kit::as_double(scale_object));\n"
           "double sum(PyObject* a) { return scaled(kit::as_double(a)); }\n"),
    # reads hidden in C++ mechanisms
    _shape("mapgis", "reading_minus_on_ref", USES +
           "Ref operator-(const Ref& a, const Ref& b) { return kit::subtract(a.get(), b.get()); }\n"
           "Ref f(const Ref& x, const Ref& y, PyObject* z) { return combine(x - y, kit::str(z)); }\n"),
    _shape("mapgis", "reading_equality_on_ref", USES +
           "bool operator==(const Ref& a, const Ref& b) { return kit::equals(a.get(), b.get()); }\n"
           "bool f(const Ref& x, const Ref& y, PyObject* z) { return both_true(x == y, kit::is_true(z)); }\n"),
    _shape("geometry", "reading_conversion_operator", USES +
           "struct Number {\n    PyObject* object;\n"
           "    operator double() const { return kit::as_double(object); }\n};\n"
           "double sum(PyObject* a, PyObject* b) { return use(Number{a}, Number{b}); }\n"),
    _shape("geometry", "constructor_reading_in_its_initialisers", USES +
           "struct Reading {\n    double value;\n"
           "    explicit Reading(PyObject* o) : value(kit::as_double(o)) {}\n};\n"
           "double both(const Reading& a, const Reading& b);\n"
           "double sum(PyObject* a, PyObject* b) { return both(Reading(a), Reading(b)); }\n"),
    _shape("geometry", "constructor_converting_implicitly", USES +
           "struct Reading {\n    double value = 0;\n"
           "    Reading(PyObject* o) { value = kit::as_double(o); }\n};\n"
           "double both(const Reading& a, const Reading& b);\n"
           "double sum(PyObject* a, PyObject* b) { return both(a, b); }\n"),
    # name and call forms
    _shape("mapgis", "reading_member_named_value", USES +
           "struct Field {\n    PyObject* object;\n"
           "    double value() const { return kit::as_double(object); }\n};\n"
           "double sum(const Field& a, const Field& b) { return use(a.value(), b.value()); }\n"),
    _shape("mapgis", "reading_member_named_get", USES +
           "class DefaultValue {\npublic:\n    explicit DefaultValue(PyObject* f) : function_(f) {}\n"
           "    Ref get() const { return kit::read_attribute(function_, function_); }\n"
           "private:\n    PyObject* function_;\n};\n"
           "Ref pair(const DefaultValue& a, const DefaultValue& b) { return combine(a.get(), b.get()); }\n"),
    _shape("projection", "call_with_nested_template_arguments", USES +
           "template <class T> double read_as(PyObject* o) { return kit::as_double(o); }\n"
           "double sum(PyObject* a, PyObject* b) {\n"
           "    return use(read_as<std::vector<std::pair<int, int>>>(a), read_as<std::vector<std::pair<int, int>>>(b));\n"
           "}\n"),
    _shape("projection", "kit_function_passed_as_pointer", USES +
           "double apply(double (*read)(PyObject*), PyObject* o) { return read(o); }\n"
           "double sum(PyObject* a, PyObject* b) { return use(apply(kit::as_double, a), apply(&kit::as_double, b)); }\n"),
    _shape("projection", "kit_function_through_invoke", USES +
           "double sum(PyObject* a, PyObject* b) {\n"
           "    return use(std::invoke(kit::as_double, a), std::invoke(kit::as_double, b));\n}\n"),
    _shape("mapgis", "call_with_keywords", USES +
           "Ref f(PyObject* c, PyObject* args, PyObject* kw, PyObject* z) {\n"
           "    return combine(kit::call_with_keywords(c, args, kw), kit::str(z));\n}\n"),
    # a method looked up after its arguments are read
    _shape("mapgis", "method_called_through_velmor_kit",
           "Ref f(PyObject* file, PyObject* size) {\n"
           "    return velmor::kit::call_method(file, \"seek\", {kit::str(size).get()});\n}\n"),
    _shape("mapgis", "method_called_through_a_local_wrapper",
           "Ref call_named(PyObject* object, PyObject* name, PyObject* argument) {\n"
           "    return kit::call_method(object, name, {argument});\n}\n"
           "Ref f(PyObject* file, PyObject* name, PyObject* size) {\n"
           "    return call_named(file, name, kit::str(size).get());\n}\n"),
    _shape("mapgis", "method_called_by_vectorcall",
           "Ref f(PyObject* name, PyObject* file, PyObject* size) {\n"
           "    PyObject* stack[] = {file, nullptr};\n"
           "    return kit::vectorcall_method(name, (stack[1] = kit::str(size).get(), stack), 2);\n}\n"),
    # digit separators
    _shape("mapgrid", "reads_between_digit_separators", USES +
           "double sum(PyObject* a, PyObject* b) {\n"
           "    return use(1'000 * kit::as_double(a), kit::as_double(b) * 2'000);\n}\n"),
    # direct interpreter calls hidden from the text
    _shape("geometry", "direct_call_by_token_pasting",
           "#define INTERPRETER(name) Py##name\n"
           "Ref text(PyObject* a) { return Ref::check(INTERPRETER(Object_Str)(a)); }\n", check="calls"),
    _shape("geometry", "direct_call_between_digit_separators",
           "Ref text(PyObject* a) {\n    const long n = 1'000; Ref t = Ref::check(PyObject_Str(a)); const long m = 2'000;\n"
           "    return n < m ? t : Ref();\n}\n", check="calls"),
]
