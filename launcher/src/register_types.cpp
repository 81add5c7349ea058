// Registration of the launcher's component types with their editor-set fields.
#include <engine/type_registry.h>

#include "launcher/entrance.h"
#include "launcher/launch.h"
#include "launcher/launch_loading.h"
#include "launcher/ui.h"
#include "launcher/wexa_config.h"

namespace Morv {
namespace {

// A field of the message box record, named "message.<member>".
template <class M>
void MessageField(engine::TypeBuilder<LaunchLoading>& builder, const char* name,
                  M LaunchLoading::LogoMessage::*member) {
    // Two member pointers are passed, first to the record and then to the member inside it, so the
    // registry can reach a nested field. "_cancelBtn" is registered as "message._cancelBtn".
    builder.Field(std::string("message.") + name, &LaunchLoading::message, member);
}

}  // namespace

// The type name used here is the one RegisterLauncherTypes looks up to tell whether registration
// has been done, so the two strings must stay equal. The field names are plain strings too:
// renaming a member does not change its registered name.
void LaunchLoading::RegisterType() {
    auto builder = engine::TypeRegistry::Register<LaunchLoading>("Morv.LaunchLoading");
    builder.Field("m_bgimage", &LaunchLoading::m_bgimage)
        .Field("m_Slider", &LaunchLoading::m_Slider)
        .Field("m_Label", &LaunchLoading::m_Label)
        .Field("m_NetworkErrorMark", &LaunchLoading::m_NetworkErrorMark)
        .Field("tips_btn", &LaunchLoading::tips_btn)
        .Field("tips_window", &LaunchLoading::tips_window)
        .Field("close_tips_window_btn", &LaunchLoading::close_tips_window_btn)
        .Field("_oskirNewBtn", &LaunchLoading::_oskirNewBtn)
        .Field("_oskirBtn", &LaunchLoading::_oskirBtn)
        .Field("back_ground", &LaunchLoading::back_ground)
        .Field("loadingTipsText", &LaunchLoading::loadingTipsText)
        .Field("m_VersionText", &LaunchLoading::m_VersionText)
        .Field("loadingURLBtn", &LaunchLoading::loadingURLBtn)
        .Field("loadingURLText", &LaunchLoading::loadingURLText)
        .Field("termsURLBtn", &LaunchLoading::termsURLBtn)
        .Field("termsURLText", &LaunchLoading::termsURLText)
        .Field("_isShowOskir", &LaunchLoading::_isShowOskir)
        .Field("Loading_Tips_Time", &LaunchLoading::Loading_Tips_Time);
    // The message record is not registered as one field; each of its members gets its own dotted
    // entry, so a member added to LogoMessage needs a line here to be registered.
    MessageField(builder, "_showMessageObj", &LogoMessage::_showMessageObj);
    MessageField(builder, "_messageTitle", &LogoMessage::_messageTitle);
    MessageField(builder, "_messageText", &LogoMessage::_messageText);
    MessageField(builder, "_cancelText", &LogoMessage::_cancelText);
    MessageField(builder, "_confirmText", &LogoMessage::_confirmText);
    MessageField(builder, "_cancelBtn", &LogoMessage::_cancelBtn);
    MessageField(builder, "_confirmBtn", &LogoMessage::_confirmBtn);
    MessageField(builder, "_closeBtn", &LogoMessage::_closeBtn);
}

// Uses the same scheme as LaunchLoading, but the chain can stay on the returned builder because no
// helper needs it afterwards.
void LaunchLoadingFailed::RegisterType() {
    engine::TypeRegistry::Register<LaunchLoadingFailed>("Morv.LaunchLoadingFailed")
        .Field("_serviceObj", &LaunchLoadingFailed::_serviceObj)
        .Field("_serviceText", &LaunchLoadingFailed::_serviceText)
        .Field("_serviceBtn", &LaunchLoadingFailed::_serviceBtn)
        .Field("_time", &LaunchLoadingFailed::_time);
}

// Registered by name alone, with no fields exposed.
void TAspectRatioFitter::RegisterType() {
    engine::TypeRegistry::Register<TAspectRatioFitter>("Morv.TAspectRatioFitter");
}

// UI::Text is given as the second type argument, which is why the UI types are registered ahead of
// this one.
void TText::RegisterType() {
    engine::TypeRegistry::Register<TText, UI::Text>("Morv.TText");
}

// Registers the launcher's component types once. The presence of LaunchLoading stands for the
// whole set, so it must not be registered on its own beforehand: this function would then return
// without adding the others. A new component type needs a call here as well as its own
// RegisterType.
void RegisterLauncherTypes() {
    if (engine::TypeRegistry::Find("Morv.LaunchLoading") != nullptr) return;
    UI::RegisterTypes();
    TText::RegisterType();
    WexaD2Config::RegisterType();
    Launch::RegisterType();
    Entrance::RegisterType();
    LaunchLoading::RegisterType();
    LaunchLoadingFailed::RegisterType();
    TAspectRatioFitter::RegisterType();
}

}  // namespace Morv
