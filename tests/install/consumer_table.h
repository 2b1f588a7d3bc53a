/* Returns 1 once the file is fully written and closed, otherwise 0. */
int write_table_file(const char *path);
