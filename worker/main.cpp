// bvn_boost: placeholder until the worker lands.
int main() { return 1; }
