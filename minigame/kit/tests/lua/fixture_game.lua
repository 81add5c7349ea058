-- Fixture mini-game behind IFGame: loads its level, wins when told, closes on request.
local Game = { state = 0, level = 0 }

function Game:Open(level, loader, messager)
    self.level = level
    self.messager = messager
    self.state = 1 -- LOADING
    loader("Level" .. level, function(asset)
        self.asset = asset
        self.state = 2 -- PLAYING
    end)
end

function Game:State() return self.state end
function Game:IsCarEnable() return false end
function Game:Pause() self.state = 3 end
function Game:Resume() self.state = 2 end
function Game:Reset() self.state = 2 end

function Game:Win()
    self.state = 4 -- FINISH
    self.messager("Finish", { true, 51 })
end

function Game:Fail()
    self.state = 4
    self.messager("Finish", { false, 51 })
end

function Game:Close()
    self.state = 0
    self.messager("Close")
end

-- No Suspend: the adapter reports it missing.
drell_MiniGameCtrl = Game
return Game
