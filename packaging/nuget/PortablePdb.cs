// Gives an assembly that Mono's C# compiler built with -debug a portable PDB, the symbol format that
// Visual Studio, the .NET runtime and NuGet's symbol server read (mcs writes only Mono's own .mdb):
// the .mdb's sequence points, scopes and local names go into Mono.Cecil's portable PDB writer, with
// each source file embedded, and the assembly is written again with the debug directory entry that
// names the PDB (by its file name alone), strong-named again with the same key.
//
// PortablePdb.exe ASSEMBLY KEYFILE SOURCE_ROOT
//   reads ASSEMBLY and ASSEMBLY.mdb, writes ASSEMBLY again and its .pdb beside it; source paths
//   under SOURCE_ROOT are recorded under /_/, so the PDB names no build folder.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using Mono.Cecil;
using Mono.Cecil.Cil;
using Mono.CompilerServices.SymbolWriter;

static class PortablePdb
{
    // A sequence point on this line is hidden: code the debugger steps over.
    const int HiddenLine = 0xfeefee;

    static int Main(string[] args)
    {
        if (args.Length != 3)
        {
            Console.Error.WriteLine("usage: PortablePdb.exe ASSEMBLY KEYFILE SOURCE_ROOT");
            return 2;
        }
        try
        {
            Convert(args[0], args[1], Path.GetFullPath(args[2]).TrimEnd('/') + "/");
            return 0;
        }
        catch (Exception e) when (e is IOException || e is MonoSymbolFileException || e is BadImageFormatException ||
                                  e is UnauthorizedAccessException || e is InvalidDataException)
        {
            Console.Error.WriteLine("PortablePdb: " + e.Message);
            return 1;
        }
    }

    static void Convert(string assemblyPath, string keyFile, string sourceRoot)
    {
        StrongNameKeyPair key = KeyPair(keyFile);
        byte[] image = File.ReadAllBytes(assemblyPath);
        using (var module = ModuleDefinition.ReadModule(new MemoryStream(image)))
        using (MonoSymbolFile mdb = MonoSymbolFile.ReadSymbolFile(assemblyPath + ".mdb"))
        {
            if (mdb.Guid != module.Mvid)
                throw new InvalidDataException(assemblyPath + ".mdb was not written with " + assemblyPath);
            var documents = new Dictionary<int, Document>();
            int converted = 0;
            foreach (MethodDefinition method in module.GetTypes().SelectMany(t => t.Methods).Where(m => m.HasBody))
            {
                MethodEntry entry = mdb.GetMethodByToken(method.MetadataToken.ToInt32());
                if (entry == null) continue;
                AddSequencePoints(method, entry, mdb, documents, sourceRoot);
                AddScopes(method, entry);
                converted++;
            }
            if (converted == 0) throw new InvalidDataException(assemblyPath + ".mdb holds no method of the assembly");
            var parameters = new WriterParameters {
                WriteSymbols = true,
                SymbolWriterProvider = new NamedPdbWriterProvider(),
                StrongNameKeyPair = key,
            };
            // Written in a folder of its own and then moved, so that a failure leaves the input
            // whole; the PDB takes its name from the assembly's.
            string folder = Path.Combine(Path.GetDirectoryName(Path.GetFullPath(assemblyPath)), ".portable-pdb");
            Directory.CreateDirectory(folder);
            string written = Path.Combine(folder, Path.GetFileName(assemblyPath));
            string pdb = Path.ChangeExtension(assemblyPath, ".pdb");
            module.Write(written, parameters);
            File.Delete(pdb);
            File.Move(Path.ChangeExtension(written, ".pdb"), pdb);
            File.Delete(assemblyPath);
            File.Move(written, assemblyPath);
            Directory.Delete(folder);
        }
        File.Delete(assemblyPath + ".mdb");
    }

    static StrongNameKeyPair KeyPair(string keyFile)
    {
        var key = new StrongNameKeyPair(File.ReadAllBytes(keyFile));
        try
        {
            if (key.PublicKey.Length > 0) return key;
        }
        catch (Exception e) when (e is ArgumentException || e is System.Security.Cryptography.CryptographicException)
        {
        }
        throw new InvalidDataException(keyFile + " is not a strong-name key pair");
    }

    static void AddSequencePoints(MethodDefinition method, MethodEntry entry, MonoSymbolFile mdb,
                                  Dictionary<int, Document> documents, string sourceRoot)
    {
        var byOffset = method.Body.Instructions.ToDictionary(i => i.Offset);
        int lastOffset = -1;
        foreach (LineNumberEntry line in entry.GetLineNumberTable().LineNumbers)
        {
            // The .mdb can hold several lines for one offset; the debugger takes the first.
            Instruction instruction;
            if (line.Offset == lastOffset || !byOffset.TryGetValue(line.Offset, out instruction)) continue;
            lastOffset = line.Offset;
            var point = new SequencePoint(instruction, DocumentOf(line.File, mdb, documents, sourceRoot));
            if (line.IsHidden)
            {
                point.StartLine = point.EndLine = HiddenLine;
            }
            else
            {
                // mcs gives a statement's start; a portable PDB needs a span, at least one column.
                point.StartLine = line.Row;
                point.StartColumn = Math.Max(line.Column, 1);
                point.EndLine = line.EndRow >= line.Row ? line.EndRow : line.Row;
                point.EndColumn = line.EndRow > line.Row || line.EndColumn > point.StartColumn
                                      ? line.EndColumn : point.StartColumn + 1;
            }
            method.DebugInformation.SequencePoints.Add(point);
        }
    }

    static Document DocumentOf(int file, MonoSymbolFile mdb, Dictionary<int, Document> documents, string sourceRoot)
    {
        Document document;
        if (documents.TryGetValue(file, out document)) return document;
        SourceFileEntry source = mdb.GetSourceFile(file);
        string path = Path.GetFullPath(source.FileName);
        string name = path.StartsWith(sourceRoot, StringComparison.Ordinal) ? "/_/" + path.Substring(sourceRoot.Length) : path;
        document = new Document(name) {
            Language = DocumentLanguage.CSharp,
            LanguageVendor = DocumentLanguageVendor.Microsoft,
            HashAlgorithm = DocumentHashAlgorithm.MD5,
            Hash = source.Checksum,
        };
        // Embedded, so that a debugger shows the source without a checkout of this tree.
        document.CustomDebugInformations.Add(new EmbeddedSourceDebugInformation(File.ReadAllBytes(path), true));
        documents.Add(file, document);
        return document;
    }

    // The method's scope and the lexical blocks within it, each with the local variables it names.
    static void AddScopes(MethodDefinition method, MethodEntry entry)
    {
        var instructions = method.Body.Instructions;
        if (instructions.Count == 0) return;
        var root = new ScopeDebugInformation(instructions[0], null);
        var blocks = new Dictionary<int, ScopeDebugInformation>();
        foreach (CodeBlockEntry block in entry.GetCodeBlocks())
        {
            if (block.BlockType != CodeBlockEntry.Type.Lexical && block.BlockType != CodeBlockEntry.Type.CompilerGenerated)
                continue;
            Instruction start = instructions.FirstOrDefault(i => i.Offset >= block.StartOffset);
            if (start == null) continue;
            Instruction end = instructions.FirstOrDefault(i => i.Offset >= block.EndOffset);
            var scope = new ScopeDebugInformation(start, end);
            blocks[block.Index + 1] = scope;
            ScopeDebugInformation parent;
            (blocks.TryGetValue(block.Parent, out parent) ? parent : root).Scopes.Add(scope);
        }
        foreach (LocalVariableEntry local in entry.GetLocals())
        {
            if (local.Index < 0 || local.Index >= method.Body.Variables.Count) continue;
            ScopeDebugInformation scope;
            if (!blocks.TryGetValue(local.BlockIndex, out scope)) scope = root;
            scope.Variables.Add(new VariableDebugInformation(method.Body.Variables[local.Index], local.Name));
        }
        method.DebugInformation.Scope = root;
    }
}

// Cecil's portable PDB writer, whose debug directory entry names the PDB by its file name, as a
// symbol server looks it up, not by the folder it was written in.
sealed class NamedPdbWriterProvider : ISymbolWriterProvider
{
    public ISymbolWriter GetSymbolWriter(ModuleDefinition module, string fileName)
    {
        return new NamedPdbWriter(new PortablePdbWriterProvider().GetSymbolWriter(module, fileName));
    }

    public ISymbolWriter GetSymbolWriter(ModuleDefinition module, Stream symbolStream)
    {
        throw new NotSupportedException("the PDB is written to a file");
    }
}

sealed class NamedPdbWriter : ISymbolWriter
{
    // A CodeView entry: "RSDS", the GUID, the age, then the PDB's path ending in a NUL.
    const int PathOffset = 24;
    readonly ISymbolWriter writer;

    public NamedPdbWriter(ISymbolWriter writer) { this.writer = writer; }

    public ISymbolReaderProvider GetReaderProvider() { return writer.GetReaderProvider(); }

    public void Write(MethodDebugInformation info) { writer.Write(info); }

    public void Dispose() { writer.Dispose(); }

    public ImageDebugHeader GetDebugHeader()
    {
        var entries = writer.GetDebugHeader().Entries.Select(entry => {
            if (entry.Directory.Type != ImageDebugType.CodeView || entry.Data.Length <= PathOffset) return entry;
            string path = System.Text.Encoding.UTF8.GetString(entry.Data, PathOffset, entry.Data.Length - PathOffset - 1);
            byte[] name = System.Text.Encoding.UTF8.GetBytes(Path.GetFileName(path) + "\0");
            var data = new byte[PathOffset + name.Length];
            Array.Copy(entry.Data, data, PathOffset);
            Array.Copy(name, 0, data, PathOffset, name.Length);
            ImageDebugDirectory directory = entry.Directory;
            directory.SizeOfData = data.Length;
            return new ImageDebugHeaderEntry(directory, data);
        });
        return new ImageDebugHeader(entries.ToArray());
    }
}
