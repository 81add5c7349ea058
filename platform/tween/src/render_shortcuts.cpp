// Material and camera shortcuts: getter/setter tweeners bound through handles.
#include "tween/render_shortcuts.h"

#include "bind.h"

namespace tween {
using detail::Bind;

// Each shortcut gives Bind two small functions that read and write one property of a material or
// camera. Bind builds the tweener, makes the object its target and link, and adds it to the
// running list. Material property names are turned into ids once, when the tween is created, so
// the steps work with the id alone.
TweenerPtr<engine::Color> DOColor(render::Material& m, engine::Color end, float duration,
                                  std::string property) {
    int id = render::Shader::PropertyToID(property);
    return Bind<engine::Color>(
        m, [id](render::Material& o) { return o.GetColor(id); },
        [id](render::Material& o, const engine::Color& c) { o.SetColor(id, c); }, end, duration);
}

TweenerPtr<float> DOFade(render::Material& m, float end, float duration, std::string property) {
    int id = render::Shader::PropertyToID(property);
    return Bind<float>(
        m, [id](render::Material& o) { return o.GetColor(id).a; },
        [id](render::Material& o, const float& a) {
            // The whole colour is read again for each write and only alpha replaced, so red, green
            // and blue set by other code during the fade are kept.
            engine::Color c = o.GetColor(id);
            c.a = a;
            o.SetColor(id, c);
        },
        end, duration);
}

TweenerPtr<float> DOFloat(render::Material& m, float end, std::string property, float duration) {
    int id = render::Shader::PropertyToID(property);
    return Bind<float>(
        m, [id](render::Material& o) { return o.GetFloat(id); },
        [id](render::Material& o, const float& v) { o.SetFloat(id, v); }, end, duration);
}

TweenerPtr<float> DOFieldOfView(render::Camera& camera, float end, float duration) {
    return Bind<float>(
        camera, [](render::Camera& c) { return c.fieldOfView; },
        [](render::Camera& c, const float& v) { c.fieldOfView = v; }, end, duration);
}

TweenerPtr<float> DOOrthoSize(render::Camera& camera, float end, float duration) {
    return Bind<float>(
        camera, [](render::Camera& c) { return c.orthographicSize; },
        [](render::Camera& c, const float& v) { c.orthographicSize = v; }, end, duration);
}

}  // namespace tween
