-- Common controller fixture: required once when the manager creates an environment.
common_loaded = (common_loaded or 0) + 1
return { loaded = true }
