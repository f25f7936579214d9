/* Starts and exits: what any program pays before its first statement. */
int main(void) { return 0; }
