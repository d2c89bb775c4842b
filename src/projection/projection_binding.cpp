// Projection: the class assembly. The class body is built in source order: the class
// annotations, the constructor, the record class CRS, the reference-system table
// `datum`, then the operations, whose rows live beside the bindings of their own
// computations (operations.hpp).
#include "projection_binding.hpp"

#include "core/class_registry.hpp"
#include "operations.hpp"

namespace velmor::projection {

kit::Prepared<const Names> names;

Ref datum_record(PyObject* cls, PyObject* key) {
    PyObject* const datum = names->datum;
    // An exact dict in the class namespace is what the attribute access would answer
    // (it has no __get__): read it there, and read it as a dict, raising KeyError(key)
    // for a missing key as the subscription does. Anything else is read as the
    // interpreter reads it.
    Ref table = kit::class_entry(cls, datum);
    if (table && PyDict_CheckExact(table.get())) {
        if (Ref record = kit::dict_get(table.get(), key)) return record;
        // The key goes in a 1-tuple, so that a tuple key is not taken for the arguments.
        Ref arguments = kit::tuple({Ref::borrow(key)});
        kit::raise_object(PyExc_KeyError, arguments.get());
    }
    table = kit::get_attr(cls, datum);
    return kit::get_item(table.get(), key);
}

namespace {

using kit::Call;

Ref projection_init(Call& call) {
    kit::call_base_init(call);
    return kit::none();
}

Ref class_annotations(kit::ClassBuild&) {
    Ref annotations = kit::new_dict();
    kit::set_item(annotations.get(), "datum", kit::text("dict[Union[int, str], CRS]"));
    return annotations;
}

Ref record_annotations(kit::ClassBuild&) {
    Ref annotations = kit::new_dict();
    for (kit::Literal field : {kit::Literal("a"), kit::Literal("f")})
        kit::set_item(annotations.get(), field, kit::text("float"));
    for (kit::Literal field : {kit::Literal("name"), kit::Literal("spheroid"), kit::Literal("datum")})
        kit::set_item(annotations.get(), field, kit::text("str"));
    return annotations;
}

const kit::ClassSpec& record_spec() {
    static const kit::ClassSpec spec{
        "CRS", "Projection.CRS", nullptr,
        "\n        坐标参照系记录：\n"
        "        a - 椭球长半轴（米）\n"
        "        f - 椭球扁率（非倒数）\n"
        "        name - 坐标系名称\n"
        "        spheroid - 椭球名称\n"
        "        datum - 基准面标识\n        ",
        {kit::Attribute{"__annotations__", record_annotations}}};
    return spec;
}

// The record class: a plain class turned into a data record by the module's
// `dataclass` with its default options (field order, repr, equality, no hash).
Ref record_class(kit::ClassBuild&) {
    Ref plain = kit::make_class(record_spec());
    Ref dataclass = kit::get_attr(kit::module(), "dataclass");
    return kit::call(dataclass.get(), {plain.get()});
}

struct ReferenceSystem {
    double a;
    double f;
    const char* name;
    const char* spheroid;
    const char* datum;
    long long key;
    const char* aliases[5];  // the text keys after the integer key, up to a nullptr
};

// Every key of a group maps to one shared record; the groups are joined in this order.
Ref reference_table(kit::ClassBuild& build) {
    static const ReferenceSystem systems[] = {
        {6378245.0, 1 / 298.3, "1954 Beijing coordinate system", "Krassowsky 1940", "Krassowsky_1940", 1954,
         {"beijing", "peking", "beijing1954"}},
        {6378140.0, 1 / 298.257, "1980 Xi'an coordinate system", "IAG 1975", "IAG_1975", 1980,
         {"xian", "xi'an", "xi an", "xian1980"}},
        {6378137.0, 1 / 298.257223563, "1984 International geodetic coordinate system", "WGS 84", "WGS_1984", 1984,
         {"wgs", "wgs84", "wgs1984"}},
        {6378137.0, 1 / 298.257222101, "2000 National coordinate system", "GRS 1980", "GRS_1980", 2000,
         {"cgcs", "cgcs2000"}},
    };
    PyObject* record_type = build.earlier("CRS");
    PyObject* dict_type = reinterpret_cast<PyObject*>(&PyDict_Type);
    Ref table;
    for (const ReferenceSystem& s : systems) {
        Ref record = kit::call(record_type, {kit::real(s.a).get(), kit::real(s.f).get(), kit::text(s.name).get(),
                                             kit::text(s.spheroid).get(), kit::text(s.datum).get()});
        Ref keys = kit::new_list();
        // The shared int object, which is also the default `crs` of the operations:
        // a lookup by the default then matches by identity.
        kit::append(keys.get(), Ref::borrow(kit::shared_integer(s.key)));
        for (const char* const* alias = s.aliases; *alias != nullptr; ++alias)
            kit::append(keys.get(), kit::text(*alias));
        Ref group = kit::call_method(dict_type, "fromkeys", {keys.get(), record.get()});
        table = table ? kit::bit_or(table.get(), group.get()) : group;
    }
    return table;
}

const char class_doc[] =
    "\n    坐标投影类：高斯-克吕格、球面墨卡托（Web墨卡托）、阿尔伯斯、兰伯特投影的正反算，\n"
    "    以及度分秒换算、投影带号与中央经线、大地线（测地线）距离。\n    ";

}  // namespace

kit::Operation constructor_operation() {
    return kit::Operation{"__init__", kit::Kind::Instance, {{"self"}}, nullptr,
                          "\n        初始化：仅调用基类构造函数。\n        ", projection_init};
}

}  // namespace velmor::projection

namespace velmor {

const kit::ClassSpec* projection_class() {
    using namespace projection;
    static const kit::ClassSpec spec = [] {
        kit::ClassSpec s{"Projection", "Projection", "VelmorBase", class_doc, {}};
        s.entries.emplace_back(kit::Attribute{"__annotations__", class_annotations});
        s.entries.emplace_back(constructor_operation());
        s.entries.emplace_back(kit::Attribute{"CRS", record_class});
        s.entries.emplace_back(kit::Attribute{"datum", reference_table});
        s.entries.emplace_back(angle_operation());
        s.entries.emplace_back(geodesics_operation());
        s.entries.emplace_back(zone_operation());
        s.entries.emplace_back(central_meridian_operation());
        s.entries.emplace_back(web_mercator_operation());
        s.entries.emplace_back(gauss_kruger_operation());
        s.entries.emplace_back(albers_operation());
        s.entries.emplace_back(lambert_operation());
        return s;
    }();
    return &spec;
}

}  // namespace velmor
