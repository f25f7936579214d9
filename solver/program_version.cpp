// The version of the program, kept in the program file as plain text, so
// that `strings tolve | grep 'tolve version'` tells which one a machine has.
// Nothing reads it at run time: the program takes no arguments, so it
// cannot be asked. The number comes from the build (project() in
// CMakeLists.txt), the one place it is written.
namespace tolve {

[[gnu::used]] extern const char ProgramVersion[] = "tolve version " TOLVE_VERSION;

}  // namespace tolve
