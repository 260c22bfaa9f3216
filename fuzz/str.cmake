# StrVFmt with random formats, sizes and argument bytes (plain lists and
# packs), StrParseInt with random texts, and the field edits with random sizes.
ke_fuzz_target(fuzz_str str_fuzz.cpp toolkit ke_pc)
