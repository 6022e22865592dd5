/* Declares the module class without defining it, so the type stays incomplete here. */
class FooModule;
