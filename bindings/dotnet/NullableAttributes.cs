// The attributes through which C# 8 and later read the binding's nullable annotations: Mono's
// compiler knows no nullable reference types, so the binding states them as the newer compilers
// do, by these two attributes of its own (a compiler takes them from any assembly by name).
// 0: oblivious, 1: never null, 2: may be null.
#if SCENEAPI_NULLABLE_METADATA
namespace System.Runtime.CompilerServices
{
    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Event | AttributeTargets.Field |
                    AttributeTargets.GenericParameter | AttributeTargets.Parameter | AttributeTargets.Property |
                    AttributeTargets.ReturnValue,
                    AllowMultiple = false, Inherited = false)]
    internal sealed class NullableAttribute : Attribute
    {
        public readonly byte[] NullableFlags;
        public NullableAttribute(byte flag) { NullableFlags = new[] { flag }; }
        public NullableAttribute(byte[] flags) { NullableFlags = flags; }
    }

    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Delegate | AttributeTargets.Interface |
                    AttributeTargets.Method | AttributeTargets.Struct,
                    AllowMultiple = false, Inherited = false)]
    internal sealed class NullableContextAttribute : Attribute
    {
        public readonly byte Flag;
        public NullableContextAttribute(byte flag) { Flag = flag; }
    }
}
#endif

namespace SceneApiWrapper
{
    // Takes the attributes' place where the compiler writes the metadata itself: never emitted.
    [System.Diagnostics.Conditional("SCENEAPI_NULLABLE_METADATA_NEVER")]
    [System.AttributeUsage(System.AttributeTargets.All, AllowMultiple = false, Inherited = false)]
    internal sealed class NoNullableMetadataAttribute : System.Attribute
    {
        public NoNullableMetadataAttribute(byte flag) {}
    }
}
