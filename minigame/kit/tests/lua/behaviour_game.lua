-- Fixture mini-game: its level object is driven by a GameLuaBehaviour in table mode; the level is
-- won after three frames.
local SceneObject = Native.Engine.SceneObject
local Game = { state = 0 }

local Level = {}
Level.__index = Level

function Level:Update(component)
    self.frames = self.frames + 1
    if self.frames == 3 then Game:Win() end
end

function Game:Open(level, loader, messager)
    self.messager = messager
    self.state = 2
    self.object = SceneObject.Create("Level" .. level)
    local behaviour = self.object:AddComponent("GameLuaBehaviour")
    behaviour.isStaticType = false
    behaviour.isUpdate = true
    behaviour:BindLuaTable(setmetatable({ frames = 0 }, Level))
end

function Game:State() return self.state end
function Game:IsCarEnable() return false end

function Game:Win()
    self.state = 4
    self.messager("Finish", { true, 51 })
end

function Game:Close()
    SceneObject.Destroy(self.object)
    self.state = 0
    self.messager("Close")
end

drell_MiniGameCtrl = Game
return Game
