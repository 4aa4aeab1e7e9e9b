// The reference of the start-up figure: a program that loads the same shared libraries as the
// player and does nothing else.
int main() { return 0; }
