# The script reader with random text, against the rules that it never reads
# out of bounds, and that every script it accepts reads back the same after
# being written out.
ke_fuzz_target(fuzz_vantrel_script vantrel_script_fuzz.cpp ke_vantrel)
# The settings record with random names: every name reads back byte for byte.
ke_fuzz_target(fuzz_vantrel_settings vantrel_settings_fuzz.cpp ke_vantrel)
# An expected script against a random run: compare, report and rewrite.
ke_fuzz_target(fuzz_vantrel_compare vantrel_compare_fuzz.cpp ke_vantrel)
