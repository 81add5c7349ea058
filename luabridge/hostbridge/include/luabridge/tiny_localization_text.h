// TinyLocalizationText_dasksamecolorconnection: fills its scene object's host text from the
// host's localisation (key `id`), when enabled and once more at its first frame.
#pragma once

#include <string>

#include "engine/component.h"
#include "engine/task.h"

class TinyLocalizationText_dasksamecolorconnection : public engine::Component {
public:
    std::string id;  // localisation key, set in the editor

    // The host text with every backslash-n pair removed.
    static std::string StripEscapedBreaks(std::string text);
    static void RegisterType();

protected:
    void OnEnabled() override;
    void Start() override;

private:
    void SetText();
    static engine::Task<void> SetTextRoutine(TinyLocalizationText_dasksamecolorconnection* self);
};
