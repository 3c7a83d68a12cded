// vtrxdump: decodes a VTRX stream (being built).
int main() { return 0; }
