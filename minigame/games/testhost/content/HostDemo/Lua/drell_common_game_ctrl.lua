-- Common mini-game controller: drell_RequireMiniGameEnter loads a game's entry module, which
-- sets drell_MiniGameCtrl.
function drell_RequireMiniGameEnter(name)
    require(name)
end

return { loaded = true }
