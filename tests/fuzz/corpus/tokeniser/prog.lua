-- lua
local function f(x) return x * 2.5 end
print("a", [[long]], 0x10)
