-- Module fixture for the loader tests.
local M = {}
M.value = 99
return M
