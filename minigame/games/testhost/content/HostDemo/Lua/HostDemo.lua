-- HostDemo: a small Lua mini-game. Open loads the level's template through the host's loader
-- and plays once it arrives; Win and Fail report "Finish"; Close answers "Close".
local Game = { state = 0, level = 0, closes = 0 }

function Game:Open(level, loader, messager)
    self.level = level
    self.messager = messager
    self.asset = nil
    self.state = 1 -- LOADING
    loader("CasualGame/HostDemo/Level" .. level .. ".prefab", function(asset)
        if asset == nil then return end -- no level: stays loading
        self.asset = asset
        self.state = 2 -- PLAYING
    end)
end

function Game:State() return self.state end
function Game:IsCarEnable() return false end
function Game:Pause() if self.state == 2 then self.state = 3 end end
function Game:Resume() if self.state == 3 then self.state = 2 end end
function Game:Suspend() self.state = 5 end

function Game:Reset()
    if self.asset ~= nil then self.state = 2 end
end

function Game:Win()
    if self.state ~= 2 then return end
    self.state = 4 -- FINISH
    self.messager("Finish", { true, 51 })
end

function Game:Fail()
    if self.state ~= 2 then return end
    self.state = 4
    self.messager("Finish", { false, 51 })
end

function Game:Close()
    self.state = 0
    self.closes = self.closes + 1
    if self.messager then self.messager("Close") end
end

drell_MiniGameCtrl = Game
return Game
