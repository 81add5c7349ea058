// The host-localised text component.
#include "luabridge/tiny_localization_text.h"

#include "engine/scene_object.h"
#include "engine/type_registry.h"
#include "luabridge/ref_hot_util.h"

// Looks up the text for id through RefHotUtil, removes every written-out line break and hands the
// result over with a handle to its own object. OnEnabled and the routine begun in Start both go
// through SetText, so each repeats the lookup. A backslash followed by n is dropped with nothing
// put in its place: a\nb, typed as four characters, becomes ab. Real newline characters and a lone
// backslash at the end stay.
std::string TinyLocalizationText_dasksamecolorconnection::StripEscapedBreaks(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

void TinyLocalizationText_dasksamecolorconnection::RegisterType() {
    engine::TypeRegistry::Register<TinyLocalizationText_dasksamecolorconnection>(
        "TinyLocalizationText_dasksamecolorconnection")
        .Field("id", &TinyLocalizationText_dasksamecolorconnection::id);
}

void TinyLocalizationText_dasksamecolorconnection::SetText() {
    std::string text = RefHot::RefHotUtil::GetLocalizedText(id, "", true);
    RefHot::RefHotUtil::SetMorvTextString(engine::ObjectHandle(&Owner()),
                                          StripEscapedBreaks(std::move(text)));
}

void TinyLocalizationText_dasksamecolorconnection::OnEnabled() {
    SetText();
}

void TinyLocalizationText_dasksamecolorconnection::Start() {
    StartRoutine(SetTextRoutine(this));
}

engine::Task<void> TinyLocalizationText_dasksamecolorconnection::SetTextRoutine(
    TinyLocalizationText_dasksamecolorconnection* self) {
    // The text is set ahead of the wait, and nothing is left to do once the next frame comes.
    self->SetText();
    co_await engine::NextFrame();
}
