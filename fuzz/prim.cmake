# String and block primitives against plain reference loops.
ke_fuzz_target(fuzz_prim prim_fuzz.cpp toolkit)
