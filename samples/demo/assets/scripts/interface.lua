-- Le score de départ du HUD : sans lui, « Score : {score} » resterait vide
-- jusqu'au premier clic sur « Jouer ▶ ».

function start(self)
    zv.ui_set("score", 0)
end
