// Private hooks of the preferences store for the frame loop.
#pragma once

namespace engine::detail {
// Saves when something changed since the last load or save.
void SavePreferencesIfChanged();
// Forgets the loaded store (next access reads the file of the current data folder).
void ResetPreferences();
// Application::IsPlaying flag.
void SetPlaying(bool playing);
}  // namespace engine::detail
