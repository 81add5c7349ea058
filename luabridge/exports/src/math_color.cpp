// Value types for scripts: vectors, quaternion, colours, rectangle, bounds and Mathf.
#include "engine/bounds.h"
#include "engine/color32.h"
#include "engine/math.h"
#include "engine/mathf.h"
#include "engine/rect.h"
#include "export_groups.h"

namespace Lua {

// Binds the engine's plain value types, one chain per type: stored components as fields, derived
// values as getter properties, and computations without an instance as statics. Most bindings take
// a member or function pointer as it is. A lambda or a cast appears where the script side needs
// one fixed signature.
void RegisterMathColorExports(BindingRegistry& registry) {
    using namespace engine;
    registry.Class<Vector2>("Engine.Vector2")
        .Constructor<float, float>()
        .Field("x", &Vector2::x)
        .Field("y", &Vector2::y)
        .Property("magnitude", &Vector2::Magnitude);
    // magnitude and normalized have no setter; a script changes them by writing x, y and z.
    // Distance is a static, called on the class with both points as arguments.
    registry.Class<Vector3>("Engine.Vector3")
        .Constructor<float, float, float>()
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z)
        .Property("magnitude", &Vector3::Magnitude)
        .Property("normalized", &Vector3::Normalized)
        .StaticMethod("Distance", &Vector3::Distance);
    registry.Class<Vector4>("Engine.Vector4")
        .Constructor<float, float, float, float>()
        .Field("x", &Vector4::x)
        .Field("y", &Vector4::y)
        .Field("z", &Vector4::z)
        .Field("w", &Vector4::w);
    // The lambda gives Euler one plain signature of three floats. AngleAxis and Angle are passed
    // as bare pointers, which works only while each name has a single overload; adding one in the
    // engine would call for a cast or lambda here.
    registry.Class<Quaternion>("Engine.Quaternion")
        .Constructor<float, float, float, float>()
        .Field("x", &Quaternion::x)
        .Field("y", &Quaternion::y)
        .Field("z", &Quaternion::z)
        .Field("w", &Quaternion::w)
        .Property("eulerAngles", &Quaternion::EulerAngles)
        .StaticMethod("Euler", [](float x, float y, float z) { return Quaternion::Euler(x, y, z); })
        .StaticMethod("AngleAxis", &Quaternion::AngleAxis)
        .StaticMethod("Angle", &Quaternion::Angle);
    // A function pointer does not carry default arguments, so the HSVToRGB lambda makes the call
    // in C++ and keeps the script side at exactly h, s and v.
    registry.Class<Color>("Engine.Color")
        .Constructor<float, float, float, float>()
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a)
        .StaticMethod("Lerp", &Color::Lerp)
        .StaticMethod("HSVToRGB",
                      [](float h, float s, float v) { return Color::HSVToRGB(h, s, v); });
    // No constructor is bound for this type; FromColor makes one from a Color, and the fields can
    // then be written one by one.
    registry.Class<Color32>("Engine.Color32")
        .Field("r", &Color32::r)
        .Field("g", &Color32::g)
        .Field("b", &Color32::b)
        .Field("a", &Color32::a)
        .StaticMethod("FromColor", &Color32::FromColor)
        .StaticMethod("Lerp", &Color32::Lerp);
    // The four edges are getters without setters. A script moves an edge through x, y, width and
    // height, or builds a new rectangle from its edges with MinMaxRect.
    registry.Class<Rect>("Engine.Rect")
        .Constructor<float, float, float, float>()
        .Field("x", &Rect::x)
        .Field("y", &Rect::y)
        .Field("width", &Rect::width)
        .Field("height", &Rect::height)
        .Property("xMin", &Rect::XMin)
        .Property("xMax", &Rect::XMax)
        .Property("yMin", &Rect::YMin)
        .Property("yMax", &Rect::YMax)
        .StaticMethod("MinMaxRect", &Rect::MinMaxRect);
    registry.Class<Bounds>("Engine.Bounds")
        .Field("center", &Bounds::center)
        .Field("extents", &Bounds::extents);
    using F = float (*)(float);
    using F2 = float (*)(float, float);
    // The casts to F and F2 choose the float overload, since an overloaded name alone gives the
    // binder no single type to deduce. Arguments therefore pass through float, which holds every
    // integer only up to 16777216: Max(16777217, 0) gives 16777216. Functions bound without a cast
    // need to keep a single overload.
    registry.Class<Mathf>("Engine.Mathf")
        .StaticMethod("Abs", static_cast<F>(&Mathf::Abs))
        .StaticMethod("Sign", static_cast<F>(&Mathf::Sign))
        .StaticMethod("Min", static_cast<F2>(&Mathf::Min))
        .StaticMethod("Max", static_cast<F2>(&Mathf::Max))
        .StaticMethod("Sqrt", static_cast<F>(&Mathf::Sqrt))
        .StaticMethod("Pow", static_cast<F2>(&Mathf::Pow))
        .StaticMethod("Sin", static_cast<F>(&Mathf::Sin))
        .StaticMethod("Cos", static_cast<F>(&Mathf::Cos))
        .StaticMethod("Atan2", static_cast<F2>(&Mathf::Atan2))
        .StaticMethod("Floor", static_cast<F>(&Mathf::Floor))
        .StaticMethod("Ceil", static_cast<F>(&Mathf::Ceil))
        .StaticMethod("Round", static_cast<F>(&Mathf::Round))
        .StaticMethod("FloorToInt", &Mathf::FloorToInt)
        .StaticMethod("CeilToInt", &Mathf::CeilToInt)
        .StaticMethod("RoundToInt", &Mathf::RoundToInt)
        .StaticMethod("Clamp", static_cast<float (*)(float, float, float)>(&Mathf::Clamp))
        .StaticMethod("Clamp01", &Mathf::Clamp01)
        .StaticMethod("Lerp", &Mathf::Lerp)
        .StaticMethod("LerpUnclamped", &Mathf::LerpUnclamped);
}

}  // namespace Lua
