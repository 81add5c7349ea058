// Transform shortcuts: getter/setter tweeners bound to a scene object's handle.
#include "tween/shortcuts.h"

#include <cmath>

#include "engine/mathf.h"

namespace tween {

using engine::ObjectHandle;
using engine::Quaternion;
using engine::SceneObject;
using engine::Vector3;

namespace {

// Builds tweeners that move, scale and rotate a scene object, and adds them to the running list
// with the object as target and link. Most go through this Bind with a getter and a setter that
// look the object up through a handle at each call and do nothing to it once it is gone. DOMove
// uses a tweener class of its own that writes the position directly. Rotations come in two forms:
// Euler angles with an end chosen for the shortest way round, and a 0..1 progress that drives
// Slerp between two quaternions.
template <class T>
TweenerPtr<T> Bind(SceneObject& object, typename Tweener<T>::Getter get,
                   typename Tweener<T>::Setter set, T end, float duration,
                   typename Tweener<T>::Lerp lerp = nullptr) {
    auto t = std::make_shared<Tweener<T>>(std::move(get), std::move(set), end, duration, lerp);
    t->SetTarget(&object).SetLink(&object);
    Tweens::Add(t);
    return t;
}

// Reads and writes through the handle; a destroyed object is never touched (the link kills the
// tween before its next step).
#define TWEEN_GET(expr)                       \
    [h = ObjectHandle(&object)] {             \
        SceneObject* o = h.Get();             \
        return o ? (expr) : decltype(expr){}; \
    }

Vector3 AngleLerp(const Vector3& from, const Vector3& change, float eased) {
    return from + change * eased;
}

// Euler change along the shortest way for each axis.
Vector3 ShortestChange(Vector3 from, Vector3 to) {
    return {engine::Mathf::DeltaAngle(from.x, to.x), engine::Mathf::DeltaAngle(from.y, to.y),
            engine::Mathf::DeltaAngle(from.z, to.z)};
}

}  // namespace

// Expects unit quaternions. The weights are sines of the angle between them: at 60 degrees and t =
// 0.5 both are 0.5 / 0.866 = 0.577, which keeps the result at length 1. A t outside 0..1, as
// overshooting eases give, turns beyond the ends.
Quaternion Slerp(Quaternion a, Quaternion b, float t) {
    float dot = Quaternion::Dot(a, b);
    if (dot < 0) {
        // A quaternion and its negative are the same rotation; flipping one makes the blend take
        // the shorter arc.
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    float wa, wb;
    // For nearly equal rotations sin(theta) approaches 0 and the division below would break down,
    // so plain linear weights are used. This also keeps a dot rounded slightly above 1 away from
    // acos.
    if (dot > 0.9995f) {
        wa = 1 - t;
        wb = t;
    } else {
        float theta = std::acos(dot);
        float s = std::sin(theta);
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                      a.w * wa + b.w * wb}
        .Normalized();
}

namespace {
// World position without a setter call: the hot case of moving many objects.
class MoveTweener : public Tweener<Vector3> {
public:
    // The setter is null, so writing the value is left to Apply and, once batched, to the running
    // list's Position case.
    MoveTweener(SceneObject& object, Vector3 end, float duration)
        : Tweener<Vector3>(TWEEN_GET(o->GetTransform().Position()), nullptr, end, duration) {}

protected:
    void Apply(float eased, int loop) override {
        // The link is cast back to a scene object, so it has to stay the one DOMove sets; a null
        // link writes nothing.
        if (auto* o = static_cast<SceneObject*>(LinkedObject()))
            o->GetTransform().SetPosition(ValueAt(eased, loop));
    }
    bool Plain(detail::PlainValues& out) const override {
        detail::PackValues(StartValue(), Change(), out);
        // Set after PackValues so that it stands: this kind makes the list move the linked
        // object's transform instead of calling the setter, which is null here.
        out.kind = detail::PlainKind::Position;
        return true;
    }
};
}  // namespace

// Repeats the steps of Bind because Bind can only create a plain Tweener. The target and link are
// set before Add, so the tween joins the list already tied to its object.
TweenerPtr<Vector3> DOMove(SceneObject& object, Vector3 end, float duration) {
    auto t = std::make_shared<MoveTweener>(object, end, duration);
    t->SetTarget(&object).SetLink(&object);
    Tweens::Add(t);
    return t;
}

namespace {
// Axis and Local are compile-time choices, giving each of the six shortcuts below its own reader
// and writer.
template <int Axis, bool Local>
TweenerPtr<float> MoveAxis(SceneObject& object, float end, float duration) {
    auto read = [](SceneObject* o) {
        Vector3 p = Local ? o->GetTransform().LocalPosition() : o->GetTransform().Position();
        return Axis == 0 ? p.x : (Axis == 1 ? p.y : p.z);
    };
    return Bind<float>(
        object, [h = ObjectHandle(&object), read] { return h ? read(h.Get()) : 0.0f; },
        [h = ObjectHandle(&object)](const float& v) {
            SceneObject* o = h.Get();
            if (!o) return;
            auto& tr = o->GetTransform();
            // The position is read afresh at each write and one component replaced, so tweens on
            // different axes can run on the same object together.
            Vector3 p = Local ? tr.LocalPosition() : tr.Position();
            (Axis == 0 ? p.x : (Axis == 1 ? p.y : p.z)) = v;
            if (Local)
                tr.SetLocalPosition(p);
            else
                tr.SetPosition(p);
        },
        end, duration);
}
}  // namespace

TweenerPtr<float> DOMoveX(SceneObject& o, float end, float d) {
    return MoveAxis<0, false>(o, end, d);
}
TweenerPtr<float> DOMoveY(SceneObject& o, float end, float d) {
    return MoveAxis<1, false>(o, end, d);
}
TweenerPtr<float> DOMoveZ(SceneObject& o, float end, float d) {
    return MoveAxis<2, false>(o, end, d);
}
TweenerPtr<float> DOLocalMoveX(SceneObject& o, float end, float d) {
    return MoveAxis<0, true>(o, end, d);
}
TweenerPtr<float> DOLocalMoveY(SceneObject& o, float end, float d) {
    return MoveAxis<1, true>(o, end, d);
}
TweenerPtr<float> DOLocalMoveZ(SceneObject& o, float end, float d) {
    return MoveAxis<2, true>(o, end, d);
}

TweenerPtr<Vector3> DOLocalMove(SceneObject& object, Vector3 end, float duration) {
    return Bind<Vector3>(
        object, TWEEN_GET(o->GetTransform().LocalPosition()),
        [h = ObjectHandle(&object)](const Vector3& v) {
            if (SceneObject* o = h.Get()) o->GetTransform().SetLocalPosition(v);
        },
        end, duration);
}

TweenerPtr<Vector3> DOScale(SceneObject& object, Vector3 end, float duration) {
    return Bind<Vector3>(
        object, TWEEN_GET(o->GetTransform().LocalScale()),
        [h = ObjectHandle(&object)](const Vector3& v) {
            if (SceneObject* o = h.Get()) o->GetTransform().SetLocalScale(v);
        },
        end, duration);
}
// Uniform scale: the same end on all three axes, whatever the proportions were at the start.
TweenerPtr<Vector3> DOScale(SceneObject& object, float end, float duration) {
    return DOScale(object, Vector3{end, end, end}, duration);
}

namespace {
TweenerPtr<Vector3> RotateEuler(SceneObject& object, Vector3 end, float duration, bool local) {
    // The end angles are fixed from the rotation held now, at creation. With y at 350 and an end
    // of 10 the change is 20, so the tween runs to 370 instead of turning back through 340
    // degrees.
    Vector3 now =
        local ? object.GetTransform().LocalEulerAngles() : object.GetTransform().EulerAngles();
    // The end is chosen so that the plain difference is the shortest way round from now; a
    // relative tween adds its angles unchanged.
    auto t = Bind<Vector3>(
        object,
        [h = ObjectHandle(&object), local] {
            SceneObject* o = h.Get();
            if (!o) return Vector3{};
            return local ? o->GetTransform().LocalEulerAngles() : o->GetTransform().EulerAngles();
        },
        [h = ObjectHandle(&object), local](const Vector3& v) {
            SceneObject* o = h.Get();
            if (!o) return;
            if (local)
                o->GetTransform().SetLocalEulerAngles(v);
            else
                o->GetTransform().SetEulerAngles(v);
        },
        now + ShortestChange(now, end), duration, &AngleLerp);
    return t;
}
}  // namespace

TweenerPtr<Vector3> DORotate(SceneObject& object, Vector3 end, float duration) {
    return RotateEuler(object, end, duration, false);
}
TweenerPtr<Vector3> DOLocalRotate(SceneObject& object, Vector3 end, float duration) {
    return RotateEuler(object, end, duration, true);
}

namespace {
// Progress 0..1 slerped from the rotation at the start to `end`.
TweenerPtr<float> RotateQuaternion(SceneObject& object, Quaternion end, float duration,
                                   bool local) {
    auto h = ObjectHandle(&object);
    // Shared by the getter and the setter, so the rotation stored by one is seen by the other even
    // when the functions are copied.
    auto start = std::make_shared<Quaternion>();
    return Bind<float>(
        object,
        [h, local, start] {
            // Reading the start value doubles as capturing the start rotation; a later call of the
            // getter would replace it.
            if (SceneObject* o = h.Get())
                *start = local ? o->GetTransform().LocalRotation() : o->GetTransform().Rotation();
            // The tweened number is only progress, so it starts at 0 and ends at the 1.0f passed
            // below.
            return 0.0f;
        },
        [h, local, start, end](const float& t) {
            SceneObject* o = h.Get();
            if (!o) return;
            Quaternion q = Slerp(*start, end, t);
            if (local)
                o->GetTransform().SetLocalRotation(q);
            else
                o->GetTransform().SetRotation(q);
        },
        1.0f, duration);
}
}  // namespace

TweenerPtr<float> DORotateQuaternion(SceneObject& object, Quaternion end, float duration) {
    return RotateQuaternion(object, end, duration, false);
}
TweenerPtr<float> DOLocalRotateQuaternion(SceneObject& object, Quaternion end, float duration) {
    return RotateQuaternion(object, end, duration, true);
}

// Matches by target, so it reaches running tweens on this object whichever shortcut made them;
// returns how many.
int DOKill(SceneObject& object, bool complete) {
    return Tweens::Kill(&object, complete);
}

}  // namespace tween
