// The loading screen's object tree.
#include "launcher/loading_screen_builder.h"

#include <engine/scene.h>
#include <engine/scene_object.h>

namespace Morv {
namespace {

// Builds the loading screen in code and wires the resulting handles into the components that use
// them. Child creates and parents an object, Widget puts one component on such a child, and
// Caption adds a text child named "Text". The LaunchLoading component goes on the root first, its
// fields are filled as the tree grows, and LaunchLoadingFailed is added on a child of the same
// root. Parts that start hidden are created inactive, and the caller gets the screen, the failure
// component and the aspect fitter.
engine::ObjectHandle Child(const engine::ObjectHandle& parent, const char* name,
                           bool active = true) {
    engine::ObjectHandle child = engine::SceneObject::Create(name);
    child->SetParent(parent, false);
    child->SetActive(active);
    return child;
}

template <class W>
engine::Handle<W> Widget(const engine::ObjectHandle& parent, const char* name, bool active = true) {
    return Child(parent, name, active)->AddComponent<W>();
}

engine::Handle<UI::Text> Caption(const engine::ObjectHandle& parent, const char* text = "") {
    auto caption = Widget<UI::Text>(parent, "Text");
    caption->text = text;
    return caption;
}

}  // namespace

LoadingScreenParts BuildLoadingScreen() {
    // Registration comes before the first AddComponent below. Building a second screen is fine,
    // because a repeated call returns early.
    RegisterLauncherTypes();
    LoadingScreenParts parts;
    // Lives until the function returns, so it spans every creation and every field assignment
    // below.
    engine::CreationBatch batch;
    engine::ObjectHandle root = engine::SceneObject::Create("LaunchLoading");
    auto screen = root->AddComponent<LaunchLoading>();

    engine::ObjectHandle background = Child(root, "Background");
    screen->m_bgimage = background->AddComponent<UI::RawImage>();
    parts.fitter = background->AddComponent<TAspectRatioFitter>();
    screen->back_ground = Widget<UI::RawImage>(root, "BackGround2");

    screen->m_Slider = Widget<UI::Slider>(root, "Progress");
    // The label hangs under the slider's object, not under the root, so it belongs to the progress
    // bar when that is moved or hidden.
    screen->m_Label = Widget<UI::Text>(screen->m_Slider->OwnerHandle(), "Label");
    screen->loadingTipsText = Widget<UI::Text>(root, "Tips");
    screen->m_VersionText = Widget<UI::Text>(root, "Version");

    engine::ObjectHandle mark = Child(root, "Disconnected", false);
    Widget<UI::Text>(mark, "Code");

    // OwnerHandle gives the object that carries the button, so the field refers to the whole
    // object and not just to its Button component.
    screen->tips_btn = Widget<UI::Button>(root, "TipsButton")->OwnerHandle();
    screen->tips_window = Child(root, "TipsWindow", false);
    // A child of the inactive window, so the close button needs no inactive flag of its own.
    screen->close_tips_window_btn =
        Widget<UI::Button>(screen->tips_window, "CloseTips")->OwnerHandle();

    screen->loadingURLBtn = Widget<UI::Button>(root, "PrivacyLink")->OwnerHandle();
    screen->loadingURLText = Caption(screen->loadingURLBtn);
    screen->termsURLBtn = Widget<UI::Button>(root, "TermsLink")->OwnerHandle();
    screen->termsURLText = Caption(screen->termsURLBtn);

    // Both support buttons start inactive; one has to be activated before support is offered on
    // the screen.
    screen->_oskirBtn = Widget<UI::Button>(root, "Support", false)->OwnerHandle();
    screen->_oskirNewBtn = Widget<UI::Button>(root, "SupportNew", false)->OwnerHandle();

    // This must stay a reference: the handles below have to land in the screen's own record, and a
    // copy would lose them at return.
    LaunchLoading::LogoMessage& box = screen->message;
    // Only the box itself is inactive. Its texts and buttons are created active, so activating
    // this one object brings up the whole message.
    box._showMessageObj = Child(root, "MessageBox", false);
    box._messageTitle = Widget<UI::Text>(box._showMessageObj, "Title");
    box._messageText = Widget<UI::Text>(box._showMessageObj, "Message");
    box._cancelBtn = Widget<UI::Button>(box._showMessageObj, "Cancel")->OwnerHandle();
    box._cancelText = Caption(box._cancelBtn);
    box._confirmBtn = Widget<UI::Button>(box._showMessageObj, "Confirm")->OwnerHandle();
    box._confirmText = Caption(box._confirmBtn);
    box._closeBtn = Widget<UI::Button>(box._showMessageObj, "Close")->OwnerHandle();

    engine::ObjectHandle failedObject = Child(root, "LoadFailed");
    auto failed = failedObject->AddComponent<LaunchLoadingFailed>();
    // The inactive flag sits on the child, while the object that carries LaunchLoadingFailed stays
    // active.
    failed->_serviceObj = Child(failedObject, "Service", false);
    failed->_serviceText = Caption(failed->_serviceObj);
    failed->_serviceBtn = Widget<UI::Button>(failed->_serviceObj, "ServiceButton")->OwnerHandle();

    parts.screen = screen;
    parts.failed = failed;
    return parts;
}

}  // namespace Morv
