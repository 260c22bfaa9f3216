# The PC model's BIOS and DOS services, ports and memory with random
# registers on every machine profile.
ke_fuzz_target(fuzz_pc pc_fuzz.cpp ke_pc)
