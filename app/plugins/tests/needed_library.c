/* The library that needs_library_plugin.c needs; built where no loader
 * looks for it. */
int kt_test_needed_function(void);

__attribute__((visibility("default"))) int kt_test_needed_function(void) {
    return 1;
}
