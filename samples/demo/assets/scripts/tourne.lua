-- Fait tourner la boule sur elle-même et la promène d'un côté à l'autre.

function start(self)
    self.vitesse = 90 -- degrés par seconde
    self.temps = 0
    zv.log("Départ de", self:name(), "à", self:position())
    zv.every(0.5, function()
        zv.log("Position de", self:name(), ":", self:position())
    end)
end

function update(self, dt)
    self.temps = self.temps + dt
    self:rotate(0, 1, 0, self.vitesse * dt)
    -- x suit 1,5 + sin(2t) : un mètre de chaque côté de sa place.
    self:translate(math.cos(self.temps * 2) * 2 * dt, 0, 0)
end
