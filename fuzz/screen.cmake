# The screen writer's entry points with random texts, fields, attributes and
# cursors, through its default output handler into the PC model, on every
# machine profile.
ke_fuzz_target(fuzz_screen screen_fuzz.cpp toolkit ke_pc)
