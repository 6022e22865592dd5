mission m {
}
