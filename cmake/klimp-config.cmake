# The klimp package: klimp::klimp and klimp::klimp32, the programs, and
# klimp_embed(), which puts a file's bytes into a target (KlimpEmbed.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/klimp-targets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/KlimpEmbed.cmake")
