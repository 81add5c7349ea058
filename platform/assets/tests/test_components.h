// Component types that the asset tests name in their scenes and templates.
#pragma once

#include <string>
#include <vector>

#include <engine/component.h>
#include <engine/math.h>
#include <engine/scene_object.h>
#include <engine/type_registry.h>

namespace assets::testing {

// Declares two component types and registers them by name, so that JSON in the tests can create
// them and set their fields. Spinner covers the field kinds under test, from plain numbers to
// handles and lists, and its body handle points at a Body.
class Body : public engine::Component {
public:
    double mass = 1;
};

class Spinner : public engine::Component {
public:
    float speed = 0;
    int count = 0;
    bool flag = false;
    std::string label;
    engine::Vector3 offset{};
    engine::Color tint{};
    engine::ObjectHandle target;
    engine::Handle<Body> body;
    std::vector<engine::ObjectHandle> targets;
    std::vector<int> numbers;
    // Not registered as a field, so JSON cannot set it and the count comes from Start alone.
    int starts = 0;

protected:
    void Start() override { ++starts; }
};

// Scenes can reach only what is listed here; a new member needs its own Field call before JSON can
// set it.
inline void RegisterTestComponents() {
    engine::TypeRegistry::Register<Body>("Test.Body").Field("mass", &Body::mass);
    engine::TypeRegistry::Register<Spinner>("Test.Spinner")
        .Field("speed", &Spinner::speed)
        .Field("count", &Spinner::count)
        .Field("flag", &Spinner::flag)
        .Field("label", &Spinner::label)
        .Field("offset", &Spinner::offset)
        .Field("tint", &Spinner::tint)
        .Field("target", &Spinner::target)
        .Field("body", &Spinner::body)
        .Field("targets", &Spinner::targets)
        .Field("numbers", &Spinner::numbers);
}

}  // namespace assets::testing
