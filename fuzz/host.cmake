# The terminal key decoder with random input bytes (and random time-outs),
# against the rule that it ends every sequence, gives only codes of the PC
# key table and never reads past the input.
ke_fuzz_target(fuzz_host_keys host_keys_fuzz.cpp ke_host ke_pc)
# The PC settings' reader with random values, and the host key filter with
# random terminal bytes.
ke_fuzz_target(fuzz_host_settings host_settings_fuzz.cpp ke_host ke_pc)
